#pragma once

#include <string>

// The file a name stands for once its symbolic links are followed, each
// relative link from the directory that holds it. A name that does not exist
// (yet) is its own target, so a dangling link leads to the file it would
// create. Returns 0, or the errno of a link that cannot be read or of a loop.
int FollowLinks(const std::string& path, std::string& target);
