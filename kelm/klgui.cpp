/*
 * Draws interface pieces as textured screen quads: cells of a texture grid, nine-piece frames and
 * plain boxes. A grid is made once and keeps its texture and the reciprocals of its column and row
 * counts. Each cell draw turns the cell number into texture coordinates from those reciprocals.
 * Frame and box drawing set the colour from alpha and bind their textures before handing quads to
 * ztDrawScreenQuad, so the colour stays changed afterwards.
 */
#include "kelm/klgui.h"

#include "kelm/kltexture.h"
#include "kelm/klvec.h"
#include "zent/zt2d.h"
#include "zent/ztmem.h"
#include "zent/ztstate.h"

klCellGrid* klGuiGridCreate(const char* textureName, int columns, int rows) {
  // Sizes out of range are refused before anything is allocated, since the counts are kept in 16
  // bits and their reciprocals divide by them.
  if (columns < 1 || rows < 1 || columns > UINT16_MAX || rows > UINT16_MAX) return nullptr;
  auto* g = (klCellGrid*)ZT_ALLOC(sizeof(klCellGrid), 0);
  if (!g) return nullptr;
  g->texture = nullptr;
  // The reciprocals are stored so that each cell draw multiplies instead of dividing.
  g->invColumns = 1.0f / columns;
  g->invRows = 1.0f / rows;
  g->columns = (uint16_t)columns;
  g->rows = (uint16_t)rows;
  // A null name leaves the grid without a texture; one can be set later.
  if (textureName) klGuiGridSetTexture(g, textureName);
  return g;
}

void klGuiGridSetTexture(klCellGrid* grid, const char* textureName) {
  grid->texture = klTextureFind(textureName);
  // The texture is bound at once.
  klTextureBind(grid->texture, -1);
}

void klGuiGridFree(klCellGrid* grid) { ZT_FREE(grid); }

void klGuiGridDrawCell(klCellGrid* grid, float x, float y, float w, float h, int layer, int cell) {
  if (!grid || cell < 0) return;
  klTextureBind(grid->texture, -1);
  // Cell k lies in column k mod columns and row k div columns, with rows counted down from t = 1.
  // With 16 columns and 16 rows, cell 35 is column 3, row 2, giving s = 3/16 = 0.1875 and t = 1 -
  // 2/16 = 0.875. The y position is flipped the same way.
  ztDrawCellQuad((float)(cell % grid->columns) * grid->invColumns, 1 - (float)(cell / grid->columns) * grid->invRows,
                 x, 1 - y, w, h, grid->invColumns, grid->invRows, layer);
}

namespace {

// One piece of a frame as ztDrawScreenQuad takes it: left edge, bottom
// edge, size and the four texture values.
struct FramePiece {
  float x, y, w, h, s0, t0, s1, t1;
};

void drawPieces(const FramePiece* pieces, int n, float layer) {
  for (int i = 0; i < n; i++) {
    const FramePiece& p = pieces[i];
    ztDrawScreenQuad(p.x, p.y, p.w, p.h, p.s0, p.t0, p.s1, p.t1, layer, 0);
  }
}

}  // namespace

void klGuiDrawFrame(float x, float y, float w, float h, float c, float layer, float alpha,
                    ztResourceRecord* cornerTexture, ztResourceRecord* edgeTexture) {
  // Repeat counts for the edge texture: one repeat per half unit of length, plus one. For w = 0.5,
  // nx = 2.
  const float nx = (float)ToIntSaturated(2 * w) + 1, ny = (float)ToIntSaturated(2 * h) + 1;
  // The texture values stay just inside 0 and 1, so the samples keep off the image border.
  const float lo = 0.004f, hi = 0.996f;
  ztSetColor(1, 1, 1, alpha);
  klTextureBind(cornerTexture, -1);
  // Swapping the low and high values mirrors the one corner image into each corner.
  const FramePiece corners[] = {
      {x, y + h, w, h, 0.8f, 0.8f, 0.8f, 0.8f},            // the centre
      {x - c, y, c, c, lo, lo, hi, hi},                    // top left
      {x + w, y, c, c, hi, lo, lo, hi},                    // top right
      {x - c, y + h + c, c, c, lo, hi, hi, lo},            // bottom left
      {x + w, y + h + c, c, c, hi, hi, lo, lo},            // bottom right
  };
  drawPieces(corners, 5, layer);
  klTextureBind(edgeTexture, -1);
  // The edges run from lo to n - lo along their length, so the edge texture repeats n times.
  const FramePiece edges[] = {
      {x, y, w, c, lo, lo, hi, nx - lo},                   // top
      {x, y + h + c, w, c, hi, nx - lo, lo, lo},           // bottom
      {x - c, y + h, c, h, lo, lo, hi, ny - lo},           // left
      {x + w, y + h, c, h, hi, ny - lo, lo, lo},           // right
  };
  drawPieces(edges, 4, layer);
}

void klGuiDrawBox(ztResourceRecord* texture, float x, float y, float w, float h, int layer, float alpha) {
  ztSetColor(1, 1, 1, alpha);
  klTextureBind(texture, -1);
  ztDrawScreenQuad(x, y + h, w, h, 0, 0, 1.0f, -1.0f, layer, 0);
}
