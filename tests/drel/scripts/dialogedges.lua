-- The dialog, message and string functions given numbers outside what they
-- take: huge, negative and infinite. Each call is ignored or held to its
-- range; the test runs updates and drawings between first() and later().
-- NaN never reaches them (the bindings refuse it): nan stands where it
-- stood as the 0 it read as.
nan = 0
huge = 1e30
odd = {-1, 8, 10, 65536, 2147483647, -2147483648, huge, -huge, 1 / 0, -1 / 0}

function each(f)
  local i = 1
  while odd[i] do
    f(odd[i])
    i = i + 1
  end
end

function first()
  -- Tags: only 0 to 9 take a text (0 goes first).
  drelStringSetTagStrId(nan, 6)
  drelStringSetTagStrId(0, 5)
  each(function(n) drelStringSetTagStrId(n, 6) drelStringSetTagStrId(1, n) end)

  -- Eight boxes, the first ones in boxes no number can lay out.
  boxes = {}
  boxes[1] = drelMessageBoxCreate(nan, nan, nan, nan, nan, nan)
  boxes[2] = drelMessageBoxCreate(huge, -huge, huge, huge, huge, -1)
  boxes[3] = drelMessageBoxCreate(-1, -1, -1, -1, -huge, 1)
  boxes[4] = drelMessageBoxCreate(0, 0, 0, 0, 7, 1)
  local i = 5
  while i <= 9 do
    boxes[i] = drelMessageBoxCreate(0.1, 0.1, 0.5, 0.2, 7, 1)
    i = i + 1
  end
  boxNumbers = boxes[1]
  i = 2
  while i <= 9 do
    boxNumbers = boxNumbers .. "," .. boxes[i]
    i = i + 1
  end
  each(function(n)
    drelMessageBoxDestroy(n)
    drelMessageBoxSetText(n, 7)
    drelMessageBoxSetText(2, n)
    drelEditString(n, "x")
  end)
  full = drelMessageBoxCreate(0, 0, 1, 1, 7, 0)   -- still -1: nothing was freed
  editAfterOdd = drelGetEditResult()
  drelMessageBoxDestroy(7)
  drelEditString(7, "x")   -- a slot no longer used
  reused = drelMessageBoxCreate(0, 0, 1, 1, 7, 0)
  drelEditString(4, strrep("e", 400))
  editLength = strlen(drelGetEditString())

  -- Conversation lines with texts, portraits and flags out of range; the
  -- last one queued stays.
  drelDialogPanel(huge, -5, nan, -1)
  drelDialogPanel(-huge, huge, huge, 2147483647)
  drelDialogPanel(nan, nan, nan, nan)
  drelDialogPanel(1, 1 / 0, -huge, -2147483648)
  drelDialogSetHide(huge)
  drelDialogSetHide(-huge)
  drelDialogSetVisible(nan)
  visibleAfterNan = drelDialogGetVisible()
  drelDialogSetVisible(-huge)

  each(drelZoomMessage)
  drelZoomMessage(nan)
  i = 1
  while i <= 10 do
    drelZoomMessage(8)   -- more than the slots, each longer than a slot holds
    i = i + 1
  end

  drelShowToolTipMessage(nan, nan, nan, nan, nan, huge)
  drelShowComputerMessage(nan, nan, nan, nan, huge)
  drelShowComputerMessage(-huge, huge, -1, huge, 9)
  drelShowLegalMumboJumbo(huge)
  drelSetMumboJumboA(nan)
  drelSetMumboJumboA(huge)
  drelShowCredits(nan)
  drelCreditsSetSpeed(huge)
  drelShowCheckpointSnapshot(strrep("p", 300), huge)
  drelShowCheckpointSnapshot("", -huge)
end

function later()
  creditsDone = drelCreditsIsDone()
  dialogDone = drelDialogIsDone()
  drelDialogSetHide(0)
  drelDialogSetHide(0)
  drelDialogSetHide(0)
  drelMessageBoxDestroy(4)   -- ends the text entry as cancelled
  editAfterDestroy = drelGetEditResult()
  each(drelMessageBoxDestroy)
  drelDialogDestroy()
  drelHideCheckpointSnapshot()
  drelHideCredits()
  drelHideComputerMessage()
  drelHideToolTipMessage()
  drelShowLegalMumboJumbo(0)
  drelSetStringFile(strrep("s", 300))
  drelStringSetTagStrId(0, 5)   -- no table: the tag empties
  drelSetStringFile("drel")
end
