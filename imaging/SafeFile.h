#pragma once

#include <functional>
#include <ostream>
#include <string>

// Writes files so that a write that fails half way, or a program killed during it, never
// leaves a damaged file: the content goes to a temporary file ".<name>.XXXXXX" in the target's
// directory, which replaces the target only when it is complete and on disk.
class SafeFile {
public:
    using Content = std::function<void(std::ostream&)>;

    // Writes content() to fileName. The new file keeps the permissions of the file it replaces
    // (new files those of the umask). Temporaries of the same target left by an earlier write
    // that was killed are removed first. A target that exists and is not a regular file, or a
    // file that cannot be written completely, throws std::runtime_error
    // "<failure>: <reason>" and leaves the target as it was; errors of content() pass through
    // the same way, unchanged.
    static void write(const std::string& fileName, const std::string& failure,
                      const Content& content);

    // Whether name is one of the temporary names of target (both without directory).
    static bool isTemporaryOf(const std::string& name, const std::string& target);
};
