// Saves a file that a page handed over in base64 into the Downloads folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dorvan {

// The wished name made safe as one entry of a folder. Invalid UTF-8 sequences become U+FFFD
// (the saved path goes back to the page as text, so it has to be valid). "/", ":", "\" and
// NUL become "-" (a NUL would otherwise cut the name short when it reaches the system).
// Unicode white space is then trimmed from both ends; an empty result is "indirilen-dosya".
// Then controls (C0, DEL, C1) and the bidirectional formatting characters become "-". A name
// longer than 255 bytes is shortened at a character boundary before its extension (see
// numbered_name), or as a whole when the extension leaves no room.
std::string clean_file_name(std::string_view wished);

// The n-th name (n >= 2) tried in folder when cleaned is taken: the number goes between stem
// and extension, "report (2).csv", "archive.tar (2).gz", ".bashrc (2)", "a (2).". "." stands
// for the folder itself, so its name is numbered ("Downloads (2)"); ".." has no stem: " (2)".
// The stem is shortened so that the name fits in 255 bytes; the number is always kept whole.
std::string numbered_name(const std::filesystem::path& folder, std::string_view cleaned, int n);

// How the data is staged before it gets its name. Anonymous (an unnamed file of the folder)
// falls back to Named (a hidden temporary entry) where the file system lacks it; Named can be
// asked for so that both ways are tested.
enum class Staging { Anonymous, Named };

// Writes the decoded b64 into the folder under the cleaned name or its first free numbered
// variant up to 999, and returns the path written (folder joined with that name). Never
// replaces or follows anything at a name (a dangling symbolic link counts as taken), never
// leaves a partial file, and concurrent saves of one name get distinct files. Nothing when the
// folder is missing or not writable, the name is refused, writing fails, or every variant is
// taken. The folder is not created.
std::optional<std::filesystem::path> dosya_kaydet(const std::filesystem::path& folder,
                                                  std::string_view name, std::string_view b64,
                                                  Staging staging = Staging::Anonymous);

// Gives a complete file, already in its folder under a temporary name, the cleaned wished name or
// its first free numbered variant, never replacing anything. The temporary file is gone
// afterwards either way. Returns the final path, or nothing, and then sets *error (if given) to
// the system's reason.
std::optional<std::filesystem::path> adopt_into_folder(const std::filesystem::path& temp_file,
                                                       std::string_view wished_name,
                                                       int* error = nullptr);

// The same into the user's Downloads folder; nothing when there is none (HOME unset).
std::optional<std::filesystem::path> dosya_kaydet(std::string_view name, std::string_view b64);

}  // namespace dorvan
