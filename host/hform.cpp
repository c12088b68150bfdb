/*
 * Builds dialog forms and their controls on Qt Widgets behind the opaque hostCtl handle, which is
 * the widget pointer cast back and forth by W and C. hostAppInit must create or adopt the
 * application first. Form creation and the file dialog do nothing without it, and the message box
 * then returns its default answer. Controls are made by kind, carry their design names as object
 * names, and sit at absolute positions. The kind-specific setters find their widget with
 * qobject_cast and do nothing on a null handle or a control of another kind. Labels are fitted to
 * their text again whenever text or wrapping changes, and a form's closes pass through an event
 * filter that can refuse them.
 */
#include "host/hform.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>

#include <cstdlib>

#include "host/hbox.h"

namespace {

// Null until hostAppInit succeeds. Many calls then check it, or a handle made through it, and do
// nothing.
QApplication* app;
// QApplication keeps references to argc and argv for its whole life, so both live in static
// storage.
int appArgc = 1;
char appName[] = "drel";
char* appArgv[] = {appName, nullptr};

// The handle is the widget pointer itself, with no table behind it, so a handle is only valid
// while its widget lives.
QWidget* W(hostCtl c) { return reinterpret_cast<QWidget*>(c); }
hostCtl C(QWidget* w) { return reinterpret_cast<hostCtl>(w); }

// What a label shows of a caption: "&&" is one "&", a single "&" only marks
// the accelerator (which a label without a partner cannot use).
QString labelText(const char* text) {
  // "Save && &Quit" becomes "Save & Quit". A single "&" at the very end is dropped.
  QString in = QString::fromUtf8(text ? text : ""), out;
  for (qsizetype i = 0; i < in.size(); i++) {
    if (in[i] != '&') out += in[i];
    else if (i + 1 < in.size() && in[i + 1] == '&') out += in[++i];
  }
  return out;
}

// The VCL's automatic label size.
void fitLabel(QLabel* l) {
  QFontMetrics fm(l->font());
  QRect g = l->geometry();
  if (l->wordWrap()) {
    // A wrapping label keeps its width and is measured in a box 10000 pixels tall. Empty text
    // falls back to one line's height.
    int h = fm.boundingRect(QRect(0, 0, g.width(), 10000), Qt::TextWordWrap, l->text()).height();
    l->setGeometry(g.left(), g.top(), g.width(), h > 0 ? h : fm.height());
  } else {
    int w = fm.horizontalAdvance(l->text());
    // A right-aligned label keeps its right edge: left 10 and width 100 end at 109, so text 40
    // pixels wide starts at 70. A status label keeps its left edge.
    int left = l->alignment() & Qt::AlignLeft ? g.left() : g.right() + 1 - w;
    l->setGeometry(left, g.top(), w, fm.height());
  }
}

// Asks the form's handler before any close goes through.
class CloseGuard : public QObject {
 public:
  // Parented to the form, so it is deleted together with the form.
  CloseGuard(QObject* parent, std::function<bool()> handler) : QObject(parent), handler_(std::move(handler)) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Only the form's own Close events are checked. A refused close is ignored and consumed, so
    // the form never sees it.
    if (watched == parent() && e->type() == QEvent::Close && !handler_()) {
      e->ignore();
      return true;
    }
    return false;
  }

 private:
  std::function<bool()> handler_;
};

}  // namespace

int hostAppInit(const char* title) {
  // Repeated calls return 1 at once. An existing application is adopted only if it is a
  // QApplication; any other kind gives 0.
  if (app) return 1;
  if (!QApplication::instance()) {
    // Qt ends the process when its platform finds no display: ask first.
    const char* platform = getenv("QT_QPA_PLATFORM");
    // A set QT_QPA_PLATFORM, such as an offscreen platform, skips the display check.
    if ((!platform || !*platform) && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) return 0;
    app = new QApplication(appArgc, appArgv);
  } else {
    app = qobject_cast<QApplication*>(QApplication::instance());
    if (!app) return 0;
  }
  if (title) QApplication::setApplicationName(QString::fromUtf8(title));
  return 1;
}

int hostAppRun(void) { return app ? app->exec() : 0; }

void hostAppProcessEvents(void) {
  if (app) QApplication::processEvents();
}

hostCtl hostFormCreate(const char* name, int clientWidth, int clientHeight, const char* fontFamily,
                       int pointSize) {
  if (!app) return nullptr;
  // CustomizeWindowHint limits the title bar to the listed hints, leaving out minimize and
  // maximize. setFixedSize sizes the client area, not the frame.
  QWidget* f = new QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  f->setObjectName(QString::fromUtf8(name ? name : ""));
  f->setFixedSize(clientWidth, clientHeight);
  if (fontFamily) {
    // The form's face where it exists, else the one the project ships with.
    QFont font;
    // The second family is used only where the first is not installed.
    font.setFamilies({QString::fromUtf8(fontFamily), QStringLiteral("DejaVu Sans")});
    font.setPointSize(pointSize);
    f->setFont(font);
  }
  return C(f);
}

void hostFormFitFace(hostCtl form, const char* text, int width) {
  if (!form || !text) return;
  QWidget* f = W(form);
  QFont font = f->font();
  // QFontInfo names the face actually matched. If it is the first requested family, the designed
  // face exists and nothing changes.
  if (QFontInfo(font).family() == font.families().value(0)) return;
  const QString t = QString::fromUtf8(text);
  int stretch = 100;
  while (stretch > 50 && QFontMetrics(font).horizontalAdvance(t) > width) font.setStretch(--stretch);
  f->setFont(font);
}

// Deleting the form also deletes its controls and any close guards it has.
void hostFormDestroy(hostCtl form) { delete W(form); }
void hostFormShow(hostCtl form) {
  if (form) W(form)->show();
}
void* hostFormWidget(hostCtl form) { return W(form); }

void hostFormCentre(hostCtl form) {
  if (!form) return;
  QWidget* f = W(form);
  // The form's own screen, else the primary one. With neither, the form stays where it is.
  QScreen* s = f->screen() ? f->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  QRect r = s->geometry();
  // frameGeometry includes the title bar and border, so the whole window is centred.
  QSize frame = f->frameGeometry().size();
  f->move(r.left() + (r.width() - frame.width()) / 2, r.top() + (r.height() - frame.height()) / 2);
}

void hostFormClose(hostCtl form) {
  if (form) W(form)->close();
}

void hostFormOnClose(hostCtl form, std::function<bool()> handler) {
  if (!form) return;
  // Each call adds another guard. Any guard that answers false stops the close before the rest are
  // asked.
  W(form)->installEventFilter(new CloseGuard(W(form), std::move(handler)));
}

int hostFormOpenFile(hostCtl form, const char* title, const char* dir, const char* proposed,
                     const char* filter, const char* defaultExt, std::string* chosen) {
  if (!app) return 0;
  QFileDialog d(form ? W(form) : nullptr, QString::fromUtf8(title ? title : ""),
                QString::fromUtf8(dir ? dir : ""), QString::fromUtf8(filter ? filter : ""));
  d.setObjectName(QStringLiteral("hostOpenFile"));
  // Only an existing file can be accepted. The dialog runs modally, and the chosen path comes back
  // as UTF-8.
  d.setFileMode(QFileDialog::ExistingFile);
  d.setAcceptMode(QFileDialog::AcceptOpen);
  d.setSizeGripEnabled(true);
  if (defaultExt) d.setDefaultSuffix(QString::fromUtf8(defaultExt));
  if (proposed && *proposed) d.selectFile(QString::fromUtf8(proposed));
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return 0;
  if (chosen) *chosen = d.selectedFiles().first().toStdString();
  return 1;
}

hostCtl hostCtlCreate(int kind, hostCtl parent, const char* name, int left, int top, int width,
                      int height) {
  // A null parent or an unknown kind gives null.
  if (!parent) return nullptr;
  QWidget* p = W(parent);
  QWidget* w = nullptr;
  switch (kind) {
    case HOST_CTL_PANEL: {
      QFrame* f = new QFrame(p);
      f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      w = f;
      break;
    }
    case HOST_CTL_BUTTON: w = new QPushButton(p); break;
    case HOST_CTL_GROUPBOX: w = new QGroupBox(p); break;
    case HOST_CTL_MEMO: {
      QPlainTextEdit* m = new QPlainTextEdit(p);
      m->setReadOnly(true);
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      m->setFocusPolicy(Qt::NoFocus);
      w = m;
      break;
    }
    case HOST_CTL_PAGECONTROL: w = new QTabWidget(p); break;
    case HOST_CTL_PAGE: {
      QTabWidget* t = qobject_cast<QTabWidget*>(p);
      if (!t) return nullptr;
      // Made without a parent, then reparented by addTab. The tab widget lays its pages out, so
      // the given place is not used.
      w = new QWidget;
      w->setObjectName(QString::fromUtf8(name ? name : ""));
      t->addTab(w, QString());
      // Runs after every added page, so the first page stays the active one.
      t->setCurrentIndex(0);
      return C(w);
    }
    case HOST_CTL_LABEL: {
      QLabel* l = new QLabel(p);
      l->setAlignment(Qt::AlignRight | Qt::AlignTop);
      w = l;
      break;
    }
    case HOST_CTL_COMBO: {
      QComboBox* c = new QComboBox(p);
      c->setEditable(false);
      w = c;
      break;
    }
    case HOST_CTL_TRACKBAR: {
      QSlider* s = new QSlider(Qt::Horizontal, p);
      s->setTickPosition(QSlider::TicksBelow);
      s->setTickInterval(1);
      w = s;
      break;
    }
    case HOST_CTL_CHECKBOX: {
      w = new QCheckBox(p);
      break;
    }
    case HOST_CTL_PROGRESS: {
      QProgressBar* b = new QProgressBar(p);
      b->setRange(0, 100);
      b->setValue(0);
      b->setTextVisible(false);
      w = b;
      break;
    }
    case HOST_CTL_STATUS: {
      QLabel* l = new QLabel(p);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      w = l;
      break;
    }
    default: return nullptr;
  }
  w->setObjectName(QString::fromUtf8(name ? name : ""));
  w->setGeometry(left, top, width, height);
  return C(w);
}

void hostCtlCreateRows(hostCtl form, const hostCtlRow* rows, size_t count,
                       std::vector<std::pair<std::string, hostCtl>>* controls) {
  for (size_t i = 0; i < count; i++) {
    const hostCtlRow& r = rows[i];
    // A parent must appear in an earlier row. An unknown parent name gives a null parent, which
    // hostCtlCreate refuses, and the null handle is still listed under its name.
    hostCtl parent = r.parent ? hostCtlFind(*controls, r.parent) : form;
    controls->push_back({r.name, hostCtlCreate(r.kind, parent, r.name, r.left, r.top, r.width, r.height)});
  }
}

hostCtl hostCtlFind(const std::vector<std::pair<std::string, hostCtl>>& controls, const char* name) {
  // The first exact, case-sensitive match wins, found by a linear search.
  for (const auto& c : controls)
    if (c.first == name) return c.second;
  return nullptr;
}

void hostCtlSetText(hostCtl c, const char* text) {
  if (!c) return;
  QWidget* w = W(c);
  QString t = QString::fromUtf8(text ? text : "");
  // Order matters. Labels get the "&" handling and a refit, and buttons cover check boxes too.
  // Group boxes come next, then a top-level window's title, then a memo's whole text. Anything
  // else is taken as a page.
  if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(labelText(text));
    fitLabel(l);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(t);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(t);
  } else if (w->isWindow()) {
    w->setWindowTitle(t);
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
    m->setPlainText(t);
  } else {
    // A page: its tab's caption.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
      if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
        int i = tabs->indexOf(w);
        if (i >= 0) tabs->setTabText(i, t);
        break;
      }
    }
  }
}

void hostCtlGetPlace(hostCtl c, int* left, int* top, int* width, int* height) {
  // A null handle reads as an empty rectangle: 0, 0, 0, 0.
  QRect g = c ? W(c)->geometry() : QRect();
  if (left) *left = g.left();
  if (top) *top = g.top();
  if (width) *width = g.width();
  if (height) *height = g.height();
}

void hostCtlSetPlace(hostCtl c, int left, int top, int width, int height) {
  if (c) W(c)->setGeometry(left, top, width, height);
}

void hostCtlSetEnabled(hostCtl c, int enabled) {
  if (c) W(c)->setEnabled(enabled != 0);
}

void hostCtlSetWordWrap(hostCtl c, int wrap) {
  if (auto* l = c ? qobject_cast<QLabel*>(W(c)) : nullptr) {
    l->setWordWrap(wrap != 0);
    // Turning wrapping on keeps the width and sets the height. Turning it off fits the label to
    // one line.
    fitLabel(l);
  }
}

void hostCtlSetFocus(hostCtl c) {
  if (c) W(c)->setFocus(Qt::OtherFocusReason);
}

void hostCtlOnClick(hostCtl c, std::function<void()> handler) {
  if (!c) return;
  QWidget* w = W(c);
  // The lambda keeps its own copy of handler. The connection ends when the widget is destroyed.
  // Other kinds are ignored.
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    QObject::connect(b, &QAbstractButton::clicked, b, [handler] { handler(); });
  else if (auto* l = qobject_cast<QComboBox*>(w))
    QObject::connect(l, &QComboBox::activated, l, [handler](int) { handler(); });
}

static QComboBox* list(hostCtl c) { return c ? qobject_cast<QComboBox*>(W(c)) : nullptr; }

void hostListAdd(hostCtl c, const char* text) {
  if (auto* l = list(c)) {
    int keep = l->currentIndex();
    l->addItem(QString::fromUtf8(text ? text : ""));
    // On an empty list, addItem makes item 0 current; setting the index back to -1 keeps the list
    // unselected.
    l->setCurrentIndex(keep);   // a VCL list selects nothing by adding
  }
}
int hostListIndex(hostCtl c) { return list(c) ? list(c)->currentIndex() : -1; }
void hostListSetIndex(hostCtl c, int index) {
  if (auto* l = list(c)) l->setCurrentIndex(index >= 0 && index < l->count() ? index : -1);
}

int hostCheckGet(hostCtl c) {
  auto* b = c ? qobject_cast<QCheckBox*>(W(c)) : nullptr;
  return b && b->isChecked();
}
void hostCheckTextOnLeft(hostCtl c) {
  // RightToLeft mirrors the check box, which puts the box to the right of its text.
  if (auto* b = c ? qobject_cast<QCheckBox*>(W(c)) : nullptr) b->setLayoutDirection(Qt::RightToLeft);
}
void hostCheckSet(hostCtl c, int checked) {
  if (auto* b = c ? qobject_cast<QCheckBox*>(W(c)) : nullptr) b->setChecked(checked != 0);
}

static QSlider* slider(hostCtl c) { return c ? qobject_cast<QSlider*>(W(c)) : nullptr; }
void hostTrackSetRange(hostCtl c, int min, int max, int page) {
  if (auto* s = slider(c)) {
    s->setRange(min, max);
    // The page step is the amount moved by Page Up and Page Down or by a click on the track.
    s->setPageStep(page);
  }
}
int hostTrackGet(hostCtl c) { return slider(c) ? slider(c)->value() : 0; }
void hostTrackSet(hostCtl c, int position) {
  // QSlider clamps the value to its range.
  if (auto* s = slider(c)) s->setValue(position);
}

static QPlainTextEdit* memo(hostCtl c) { return c ? qobject_cast<QPlainTextEdit*>(W(c)) : nullptr; }
void hostMemoClear(hostCtl c) {
  if (auto* m = memo(c)) m->clear();
}
void hostMemoAddLine(hostCtl c, const char* line) {
  // appendPlainText adds the text as a new paragraph at the end.
  if (auto* m = memo(c)) m->appendPlainText(QString::fromUtf8(line ? line : ""));
}
void hostMemoCaretToStart(hostCtl c) {
  if (auto* m = memo(c)) {
    QTextCursor cur = m->textCursor();
    cur.movePosition(QTextCursor::Start);
    m->setTextCursor(cur);
    m->ensureCursorVisible();
  }
}

void hostMemoRemoveLastLine(hostCtl c) {
  auto* m = memo(c);
  if (!m || m->document()->isEmpty()) return;
  QTextCursor cur(m->document());
  cur.movePosition(QTextCursor::End);
  // Selects from the end back to the start of the last paragraph. "a\nb" becomes "a\n" with two
  // blocks, and the separator is then deleted, leaving "a". A single "a" becomes empty and stays
  // so.
  cur.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  cur.removeSelectedText();
  // The line break before it goes too, unless it was the only line.
  if (m->document()->blockCount() > 1) cur.deletePreviousChar();
}

void hostProgressSet(hostCtl c, int max, int position) {
  auto* b = c ? qobject_cast<QProgressBar*>(W(c)) : nullptr;
  if (!b) return;
  // A max of 10 with a position of 15 shows 10, and -3 shows 0. A negative max becomes 0.
  if (max < 0) max = 0;
  b->setRange(0, max);
  b->setValue(position < 0 ? 0 : position > max ? max : position);
}

int hostFormMessageBox(const char* text, const char* caption, unsigned flags) {
  // The low four bits choose the buttons, the next four the icon and the next four the default
  // button.
  bool yesNo = (flags & 0x0f) == HOST_MB_YESNO;
  bool okCancel = (flags & 0x0f) == HOST_MB_OKCANCEL;
  bool second = (flags & 0xf00) == HOST_MB_DEFBUTTON2;
  // With no application, the answer is the default button's. Yes/No with the second button as
  // default gives No. OK/Cancel with it gives Cancel. Any other case gives Yes or OK.
  int fallback = yesNo ? (second ? HOST_IDNO : HOST_IDYES) : okCancel && second ? HOST_IDCANCEL : HOST_IDOK;
  if (!app) return fallback;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & 0xf0) {
    case HOST_MB_ICONERROR: icon = QMessageBox::Critical; break;
    case HOST_MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case HOST_MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case HOST_MB_ICONINFORMATION: icon = QMessageBox::Information; break;
  }
  QMessageBox box(icon, QString::fromUtf8(caption ? caption : ""), QString::fromUtf8(text ? text : ""),
                  yesNo      ? QMessageBox::Yes | QMessageBox::No
                  : okCancel ? QMessageBox::Ok | QMessageBox::Cancel
                             : QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("hostMessageBox"));
  if (yesNo) box.setDefaultButton(second ? QMessageBox::No : QMessageBox::Yes);
  if (okCancel) box.setDefaultButton(second ? QMessageBox::Cancel : QMessageBox::Ok);
  int r = box.exec();
  // A box closed without choosing OK, for example by Escape, counts as Cancel. For Yes/No,
  // anything but Yes counts as No.
  if (okCancel) return r == QMessageBox::Ok ? HOST_IDOK : HOST_IDCANCEL;
  if (!yesNo) return HOST_IDOK;
  return r == QMessageBox::Yes ? HOST_IDYES : HOST_IDNO;
}
