// The 24 pen colours of the handwritten page: the palette dialog's buttons
// (in column order, four to a column, rows from the top) and the pen state
// bar's colour icons. Constant tables.
#pragma once
#include <cstdint>

#include "platform/drawing/GdiTypes.h"

// Sizes both tables below, which list the same colours in the same order, so one index serves
// either. Surplus entries would not compile, but missing ones would silently become zeroed
// entries.
inline constexpr int kPenColourCount = 24;

// The colour is a COLORREF, 0x00BBGGRR, so 0x0000FF is red and 0xFF0000 is blue.
struct PenColorButton {
  int id;
  int x, y;
  plat::COLORREF colour;
  unsigned bitmap;
  unsigned focusedBitmap;
};
// Entry i sits at x = 7 + 44 * (i / 4), y = 7 + 44 * (i % 4): entry 5 is at (51, 51). The ids run
// across the rows for the first 16 entries and down the columns from 1182 on, so an id minus 1166
// is not an index.
inline constexpr PenColorButton kPenColorButtons[kPenColourCount] = {
    {1166, 7, 7, 0x000000, 361, 362},    {1170, 7, 51, 0x555555, 383, 384},
    {1174, 7, 95, 0xBEBEBE, 389, 390},   {1178, 7, 139, 0xFFFFFF, 369, 358},
    {1167, 51, 7, 0x001464, 379, 370},   {1171, 51, 51, 0x0000FF, 367, 368},
    {1175, 51, 95, 0xFF00FF, 393, 394},  {1179, 51, 139, 0xFFC8FF, 403, 404},
    {1168, 95, 7, 0x0A50FF, 373, 374},   {1172, 95, 51, 0x0096FF, 385, 380},
    {1176, 95, 95, 0x64FFFF, 359, 360},  {1180, 95, 139, 0xC8FFFF, 397, 398},
    {1169, 139, 7, 0x003200, 371, 372},  {1173, 139, 51, 0x008700, 365, 366},
    {1177, 139, 95, 0x00FF00, 391, 392}, {1181, 139, 139, 0xC8FFC8, 401, 402},
    {1182, 183, 7, 0x800000, 377, 378},  {1183, 183, 51, 0xFF0000, 363, 364},
    {1184, 183, 95, 0xFFC800, 387, 388}, {1185, 183, 139, 0xFFFFC8, 399, 400},
    {1186, 227, 7, 0x643200, 375, 376},  {1187, 227, 51, 0x960064, 381, 382},
    {1188, 227, 95, 0xFF96C8, 395, 386}, {1189, 227, 139, 0xFFD2D2, 405, 396},
};

struct PenColourIcons {
  plat::COLORREF colour;
  uint16_t portrait;
  uint16_t landscape;
};
// The two icon numbers have no fixed distance (352 and 415, but 334 and 422), so both must be
// stored.
inline constexpr PenColourIcons kPenColourIcons[kPenColourCount] = {
    {0x000000, 352, 415}, {0x555555, 334, 422}, {0xBEBEBE, 335, 423}, {0xFFFFFF, 349, 440},
    {0x001464, 357, 421}, {0x0000FF, 347, 435}, {0xFF00FF, 342, 430}, {0xFFC8FF, 343, 431},
    {0x0A50FF, 340, 428}, {0x0096FF, 341, 429}, {0x64FFFF, 350, 437}, {0xC8FFFF, 351, 414},
    {0x003200, 336, 424}, {0x008700, 337, 425}, {0x00FF00, 338, 426}, {0xC8FFC8, 339, 427},
    {0x800000, 353, 417}, {0xFF0000, 354, 418}, {0xFFC800, 355, 419}, {0xFFFFC8, 356, 420},
    {0x643200, 348, 436}, {0x960064, 344, 432}, {0xFF96C8, 345, 433}, {0xFFD2D2, 346, 434},
};
