// Choosing one player among those a typed part of a handle fits.
#pragma once

#include <string>
#include <vector>

// A player as the caller is asked about it: the handle and the name of its
// BBS, each made safe to show.
struct HandleChoice {
  std::string handle;
  std::string bbs;
};

// Asks about each choice in turn, in the order given, until the caller takes
// one (Y or Enter): its index.  When none is taken, says that `typed` is an
// invalid name, waits for a key and gives -1.
int choose_handle(const std::vector<HandleChoice>& choices, const char* typed);
