// The loading screen: a loop of its own, outside the frame, that feeds the
// resource loader and shows a picture with a progress bar (and optionally a
// computer-terminal message) until the load queue is empty, the picture has
// faded out and the message is done. A read that fails five times brings up
// an error box; selecting retries, cancelling (or closing the window) ends
// the program with 1.
#pragma once

enum { DREL_COM_MENUCANCEL = 84, DREL_COM_MENUCANCEL2 = 85 };

void drelShowLoadingScreen(const char* picture, int expectedBytes, int clear = 1, int messageId = -1);
// The bar's fill for bytes read against the bytes expected (0: 5,000,000).
float drelLoadingProgress(unsigned bytesRead, int expectedBytes);
