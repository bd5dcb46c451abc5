// capture/input: reading the files the capture is given (the module, a
// console font) as the player reads its module: regular files only, opened
// without waiting (a FIFO with no writer, a device or a folder is refused at
// once, never read), and none larger than the player's cap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// The whole of the regular file path into data. False with a message that
// names the file and what it is (what: "the module", "the font") when it
// cannot be opened, is no regular file, is larger than the player's cap
// (platform/player/module.h) or cannot be read.
bool read_input_file(const std::string& path, const char* what, std::vector<std::uint8_t>& data,
                     std::string& error);

}  // namespace capture
