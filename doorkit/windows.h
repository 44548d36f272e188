// Areas of the screen saved from the model and painted back, for windows,
// the pop-up menu and whole-screen restores.
#pragma once

#include <vector>

#include "doorkit/door_kit.h"
#include "doorkit/screen_model.h"

namespace kit {

// Rows and columns from 1, inclusive, already checked against the screen.
struct SavedArea {
  int left = 1, top = 1, right = 1, bottom = 1;
  std::vector<ModelCell> cells;  // row by row
  int cursor_row = 1, cursor_column = 1, attribute = 7;
};

bool area_fits(int left, int top, int right, int bottom);
SavedArea save_area(int left, int top, int right, int bottom);
// Sends only the cells that differ from the model, then puts the cursor and
// the attribute back as they were saved.
void restore_area(const SavedArea& area);
// Paints `count` cells from (row, column) with their own attributes, skipping
// the cells the model already shows.
void paint_cells(int row, int column, const ModelCell* cells, int count);
// Frees a window without painting (its caller is being unwound).
void window_discard(OdWindow* window);
// Frees every window not yet removed (a new memory link starts).
void discard_all_windows();
// The box of od_control.box_chars in the current attribute.
bool draw_box(int left, int top, int right, int bottom);

}  // namespace kit
