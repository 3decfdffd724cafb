#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qd4718 {

// The firmware image on its way to the device's volume. It is read and written in chunks, so
// an image of any size needs little memory, and lands under its final name only when complete.
class FirmwareFile {
 public:
  static constexpr size_t kChunkSize = 64 * 1024;

  // Empty when the file is a readable, non-empty regular file; otherwise why it is not.
  static std::string problem(const std::string& path);

  // Copies `source` to `destination` through a temporary file in the destination's folder,
  // flushed to the disk, then renamed over whatever was there. The copy holds its temporary
  // file locked until the rename, so that no other copy takes it for a leftover. The temporary
  // files an earlier copy left in that folder (removeLeftovers()) go first, so their room is free
  // again; one that could not be removed is named in `why` (kLeftoverKept) when the volume then
  // has no room. A failed copy removes its own, the volume gone from its mount point included.
  // On failure the destination
  // is left as it was, the reason logged and, in `why`, said in a user's words. Before each write
  // and after the last, the destination's folder must still be the file system the copy began
  // on and, where given, `stillThere` must hold (the caller's look at the mount table): a volume
  // unmounted mid-copy leaves its mount point a folder of the machine's own disk. An empty
  // source is refused (no image is empty) unless `emptyAllowed` (a flag file).
  static bool copy(const std::string& source, const std::string& destination,
                   size_t chunkSize = kChunkSize, std::string* why = nullptr,
                   const std::function<bool()>& stillThere = {}, bool emptyAllowed = false);
  // Whether `name` is a copy's temporary file name (".update.swu." and six letters or digits).
  static bool isTemporaryName(const std::string& name);
  // Removes the regular files of `folder` with a copy's temporary name that no copy holds (a
  // copy in progress, in this process or another, holds its own), and nothing else; the names
  // removed. The paths of those that could not be removed (a file of another user in a folder
  // that keeps each user's files to their owner, say) go to `kept`.
  static std::vector<std::string> removeLeftovers(const std::string& folder,
                                                  std::vector<std::string>* kept = nullptr);
  // What an error number of a write onto a volume means to the user: not mounted, read-only,
  // full, not writable for this user, or the system's text.
  static std::string writeProblem(int error);
  // The reason of a volume that went away while it was written.
  static constexpr const char* kRemoved = "the volume was removed during the copy";
  // The reason of a copy that found no room while a file an earlier copy left could not be
  // removed; the file's path follows it.
  static constexpr const char* kLeftoverKept = "an earlier copy's file could not be removed: ";
};

}  // namespace qd4718
