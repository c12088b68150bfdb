// Drawing through the table: a window with a GLX visual of the requested
// bits, its pixel format, a context, a clear read back with glReadPixels.
#include <gtest/gtest.h>

#include "gls/glsgl.h"
#include "glstestenv.h"
#include "host/hgl.h"
#include "host/hwin.h"

// Window procedure of the "glstest" class that hands every message to the default procedure, so
// the tests need no message handling of their own.
static hostLResult testProc(hostWnd w, uint32_t msg, hostWParam wp, hostLParam lp) {
  return hostDefWindowProc(w, msg, wp, lp);
}

// Builds the request for a double-buffered RGBA window format; colour and depth are narrowed to
// uint8_t, so a value above 255 would wrap.
static hostPixelFormatDescriptor request(int colour, int depth) {
  hostPixelFormatDescriptor pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = HOST_PFD_DRAW_TO_WINDOW | HOST_PFD_SUPPORT_OPENGL | HOST_PFD_DOUBLEBUFFER;
  pfd.iPixelType = HOST_PFD_TYPE_RGBA;
  pfd.cColorBits = (uint8_t)colour;
  pfd.cDepthBits = (uint8_t)depth;
  return pfd;
}

// SetUp gives each test its own scratch directory and registry, registers the window class and
// loads driver 0; a test must call open before it uses wnd or dc. TearDown releases the DC before
// destroying its window and checks each for null, because open may have stopped at a failed
// assertion.
struct GlWindow : testing::Test {
  hostWnd wnd = nullptr;
  hostDC dc = nullptr;
  void SetUp() override {
    glsTestScratch(testing::UnitTest::GetInstance()->current_test_info()->name());
    hostWndClass wc = {"glstest", 0, testProc};
    ASSERT_TRUE(hostRegisterClass(&wc));
    ASSERT_EQ(glsLoadDriver(0), GLS_OK);
  }
  void open(int colour, int depth) {
    // Called before hostCreateWindow, so the window is made with the requested colour and depth
    // bits.
    ASSERT_TRUE(hostGLPrepareWindow(colour, depth));
    wnd = hostCreateWindow("glstest", "gls", 64, 48, 0);
    ASSERT_NE(wnd, nullptr);
    dc = hostGetDC(wnd);
    ASSERT_NE(dc, nullptr);
  }
  void TearDown() override {
    if (dc) hostReleaseDC(wnd, dc);
    if (wnd) hostDestroyWindow(wnd);
  }
};

TEST_F(GlWindow, ClearReadsBackThroughTheTable) {
  open(32, 16);
  hostPixelFormatDescriptor pfd = request(32, 16);
  // Formats are numbered from 1, and 0 means that no format matched.
  int format = ChoosePixelFormat(dc, &pfd);
  ASSERT_GT(format, 0);
  ASSERT_TRUE(SetPixelFormat(dc, format, &pfd));
  EXPECT_EQ(GetPixelFormat(dc), format);
  hostPixelFormatDescriptor got{};
  // DescribePixelFormat answers the number of formats, so any valid index is at most that result.
  EXPECT_GE(DescribePixelFormat(dc, format, sizeof got, &got), format);
  EXPECT_TRUE(got.dwFlags & HOST_PFD_DOUBLEBUFFER);
  EXPECT_GE(got.cDepthBits, 16);
  // Only 24 colour bits are required of the 32 asked for, and the format may have more than asked.
  EXPECT_GE(got.cColorBits, 24);

  hostGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  EXPECT_EQ(wglGetCurrentContext(), rc);
  EXPECT_EQ(wglGetCurrentDC(), dc);
  EXPECT_NE(wglGetProcAddress("glXSwapIntervalMESA"), nullptr);

  glViewport(0, 0, 64, 48);
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  // The clear colour (1, 0.5, 0) becomes bytes 255, 127.5 and 0; the green half may round to 127
  // or 128, hence the tolerance of 1 below.
  glClear(GL_COLOR_BUFFER_BIT);
  // Waits for the clear to finish before the pixel at (10, 10), inside the 64 by 48 viewport, is
  // read back.
  glFinish();
  unsigned char px[4] = {0, 0, 0, 0};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_NEAR(px[1], 128, 1);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  EXPECT_TRUE(SwapBuffers(dc));

  // Nothing is made current before the delete; deleting the same handle a second time must fail.
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_FALSE(wglDeleteContext(rc));
}

TEST_F(GlWindow, OnlyTheWindowsOwnFormatCanBeSet) {
  open(16, 16);
  hostPixelFormatDescriptor pfd = request(16, 16);
  int own = ChoosePixelFormat(dc, &pfd);
  ASSERT_GT(own, 0);
  // With a null output the call only answers the number of formats.
  int count = DescribePixelFormat(dc, own, 0, nullptr);
  int other = 0;
  // Stops at the first other double-buffered format, counting from 1 up to the number of formats.
  for (int i = 1; i <= count && !other; i++) {
    hostPixelFormatDescriptor d{};
    DescribePixelFormat(dc, i, sizeof d, &d);
    if (i != own && (d.dwFlags & HOST_PFD_DOUBLEBUFFER)) other = i;
  }
  // A machine may offer just one such format, so the refusal is only checked when another one
  // exists.
  if (other) {
    EXPECT_FALSE(SetPixelFormat(dc, other, &pfd));
  }
  // One past the last index is out of range.
  EXPECT_FALSE(SetPixelFormat(dc, count + 1, &pfd));
  EXPECT_EQ(wglCreateContext(dc), nullptr);   // no format set yet
  ASSERT_TRUE(SetPixelFormat(dc, own, &pfd));
  EXPECT_TRUE(SetPixelFormat(dc, own, &pfd));   // the same again is fine
  // Index 0 names no format, so the call answers 0.
  EXPECT_EQ(DescribePixelFormat(dc, 0, sizeof pfd, &pfd), 0);
}

TEST_F(GlWindow, CallsWithoutGlxCounterpartAnswerFalse) {
  open(32, 16);
  EXPECT_FALSE(wglShareLists(nullptr, nullptr));
  EXPECT_FALSE(wglDescribeLayerPlane(dc, 1, 1, 0, nullptr));
  EXPECT_FALSE(wglRealizeLayerPalette(dc, 1, 1));
  EXPECT_FALSE(wglUseFontOutlinesA(dc, 0, 1, 0, 0.0f, 0.0f, 0, nullptr));
  EXPECT_EQ(wglCreateLayerContext(dc, 1), nullptr);
  EXPECT_FALSE(wglUseFontBitmapsA(dc, 32, 96, 1));   // needs a current context
}
