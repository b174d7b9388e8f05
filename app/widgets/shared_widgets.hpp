#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "app/dialogs/file_select.hpp"

namespace app {

// Three film-base densities (red, green, blue) with their labels and a swatch of
// the base's colour; each value is kept within -0.3 .. 4.81648.
void base_color_input(float* density, const char** labels, float indent);

// The film-stock combo; returns the (possibly new) index, -1 meaning none chosen.
int select_film(int index, const std::vector<std::string>& films, float width);

// The directory, ending in "/", in which a file dialog for `path` opens.
std::string get_start_directory(const std::string& path);

// A path input drawn in `invalid_color` while it names no regular file.
filename_status input_filename(const char* label, std::string* path, float width, unsigned int invalid_color);

// A path input followed by a button that opens an open-file dialog into `dialog`.
filename_status render_file_selection(bool disabled, std::string& path, float width, const std::string& tooltip,
                                      const std::string& label, const std::string& button_label, file_select& dialog,
                                      const std::string& start_path, const std::string& title,
                                      std::vector<std::string> filters);

}  // namespace app
