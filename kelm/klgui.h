// The engine's interface drawing: texture cell grids (a texture cut into
// equal cells: fonts, particle sprites, interface pictures), framed and
// plain boxes. Positions are fractions of the screen, x to the right and y
// down from the top, (x, y) the top-left corner; drawing uses the current
// colour, and the layer chooses the depth.
#pragma once
#include <cstdint>

struct ztResourceRecord;

typedef struct klCellGrid {
  ztResourceRecord* texture;   // or null
  float invColumns, invRows;
  uint16_t columns, rows;      // cell k: column k mod columns, row k div columns from the top
} klCellGrid;

// Null for a size outside 1 to 65535 cells a side.
klCellGrid* klGuiGridCreate(const char* textureName, int columns, int rows);
void klGuiGridSetTexture(klCellGrid* grid, const char* textureName);
void klGuiGridFree(klCellGrid* grid);
void klGuiGridDrawCell(klCellGrid* grid, float x, float y, float w, float h, int layer, int cell);

// A box of w x h with corners of c x c outside it, the corner image
// mirrored into all four corners and the edge image repeated along the
// sides; the centre takes the corner texture's texel at (0.8, 0.8).
void klGuiDrawFrame(float x, float y, float w, float h, float c, float layer, float alpha,
                    ztResourceRecord* cornerTexture, ztResourceRecord* edgeTexture);
void klGuiDrawBox(ztResourceRecord* texture, float x, float y, float w, float h, int layer, float alpha);
