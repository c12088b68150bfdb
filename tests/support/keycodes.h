// The keyboard's input codes, by key, for tests that press keys: the scan
// codes that the game's bindings and its input events carry.
#pragma once

constexpr int
  kKeyEsc = 1, kKeyMinus = 12, kKeyEquals = 13, kKeyBack = 14, kKeyW = 17, kKeyE = 18,
  kKeyU = 22, kKeyO = 24, kKeyP = 25, kKeyRightBracket = 27, kKeyEnter = 28, kKeyLeftCtrl = 29,
  kKeyA = 30, kKeyJ = 36, kKeyZ = 44, kKeyX = 45, kKeyC = 46, kKeyV = 47, kKeyB = 48, kKeyN = 49,
  kKeySpace = 57, kKeyUp = 200, kKeyPageUp = 201, kKeyLeft = 203, kKeyRight = 205,
  kKeyDown = 208, kKeyPageDown = 209;
