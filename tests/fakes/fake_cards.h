// Test-only card service: two card drafts over real empty card images (the launcher's own card writer),
// saves read from and written to the directory frames, revisions counted, calls recorded, failures
// injectable. Never linked into a product.
#pragma once

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "launcher/media/card_service.h"

namespace fakes {

// Keeps two memory card drafts in memory and answers the launcher's card API from them. Commands
// arrive through api, are recorded, pass the injected failure and the revision check, and then
// edit a draft's image; snapshot() works out the save list and block counts from the image bytes
// each time it is asked. Directory frame b, 128 bytes at b * 128, describes block b, and its first
// byte gives the state: 0x51 a save, 0xA0 free. create and destroy find the object through
// current(), so only one instance should live at a time.
struct FakeCards {
  struct Draft {
    std::string path;
    // image is the draft being edited, disk the bytes last read from or written to its file. A
    // draft is dirty exactly while the two differ.
    std::vector<uint8_t> image, disk;
    uint64_t revision = 1;
    bool loaded = false, writable = true;
    bool locked = false;  // the service refuses edits (not editable)
    // The entries point into the strings of names. Both are rebuilt by snapshot(), so a caller's
    // pointers last only until the next snapshot of the same draft.
    std::vector<CardSnapshotSave> saves;
    std::vector<std::string> names;
    CardSnapshot snap{};
  };
  struct Call {
    int32_t op, card, val, flag;
    uint64_t value, revision;
    std::string path;
  };

  CardServiceApi api{};
  Draft drafts[2];
  std::vector<Call> calls;
  int creates = 0, destroys = 0;
  std::string backup[2];           // set by codes 8 and 9
  bool check_revisions = true;     // copy, delete and export refuse a revision that is not the card's
  std::string fail_text;           // the next execute fails with this text
  bool fail_unterminated = false;  // ... filling the whole buffer without an end

  // Lambdas stored as plain function pointers cannot capture this, and create is given no object,
  // so it reaches the fake through this pointer.
  static FakeCards*& current() {
    static FakeCards* f = nullptr;
    return f;
  }

  FakeCards() {
    current() = this;
    api.version = 1;
    api.create = [] {
      current()->creates++;
      return static_cast<void*>(current());
    };
    api.destroy = [](void*) { current()->destroys++; };
    api.card = [](void* s, int32_t k) -> const CardSnapshot* { return static_cast<FakeCards*>(s)->snapshot(k); };
    api.execute = [](void* s, const CardCommand* c, char* error, int32_t size) {
      return static_cast<FakeCards*>(s)->execute(*c, error, size);
    };
    api.backup_folder = [](void* s, int32_t which) -> const char* {
      return static_cast<FakeCards*>(s)->backup[which & 1].c_str();
    };
  }
  ~FakeCards() { current() = nullptr; }

  // Marks block b (1..15) of an image as a one-block save with a name.
  static void add_save(std::vector<uint8_t>& image, int b, const char* name) {
    // The image must reach past this frame, to (b + 1) * 128 bytes. Block 1 has its frame at 128;
    // frame 0 is the card's header.
    uint8_t* f = image.data() + b * 128;
    memset(f, 0, 128);
    f[0] = 0x51;
    f[4] = 0x00, f[5] = 0x20;  // 8 KiB
    // 0xFFFF as the next block means that the save ends here.
    f[8] = f[9] = 0xFF;
    // A name of 20 or more characters gets no terminator from strncpy, which is why snapshot()
    // reads it with a bound of 20.
    strncpy(reinterpret_cast<char*>(f + 10), name, 20);
    uint8_t x = 0;
    // The last byte is the XOR of the 127 before it, so it has to be computed after every other
    // field is set.
    for (int i = 0; i < 127; i++) x ^= f[i];
    f[127] = x;
  }

 private:
  static bool read(const std::string& path, std::vector<uint8_t>* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    out->assign(131072, 0);
    size_t n = fread(out->data(), 1, out->size(), f);
    fclose(f);
    // A file shorter than 128 KiB fails, while a longer one passes on its first 131072 bytes. out
    // is overwritten even on failure, so callers that must keep their old bytes read into a
    // temporary.
    return n == 131072 && (*out)[0] == 'M' && (*out)[1] == 'C';
  }
  static bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression, so the file is closed even after a short write, and an
    // error that only shows when the buffer is flushed still counts.
    return fclose(f) == 0 && ok;
  }
  bool fail(char* error, int32_t size, const std::string& why) {
    if (fail_unterminated) {
      memset(error, 'E', static_cast<size_t>(size));
    } else {
      snprintf(error, static_cast<size_t>(size), "%s", why.c_str());
    }
    // An injected failure lasts for one failing command: both settings are cleared here, whichever
    // failure was reported. The result is always false, so the callers' conditional gives 0.
    fail_text.clear();
    fail_unterminated = false;
    return false;
  }
  int32_t execute(const CardCommand& c, char* error, int32_t size) {
    // Recorded before any check, so refused commands appear in calls too; a null path is stored as
    // an empty string.
    calls.push_back({c.op, c.card, c.val, c.flag, c.value, c.revision, c.path ? c.path : ""});
    if (!fail_text.empty() || fail_unterminated) return fail(error, size, fail_text) ? 1 : 0;
    Draft& d = drafts[c.card & 1];
    // For a copy the revision checked is that of the source card; the target's is not looked at.
    bool carries = c.op == kCardCopy || c.op == kCardDelete || c.op == kCardExport;
    if (check_revisions && carries && c.revision != d.revision)
      return fail(error, size, "Card changed since the save was chosen") ? 1 : 0;
    switch (c.op) {
      case kCardOpen:
      case kCardDiscard: {
        std::string path = c.op == kCardOpen ? std::string(c.path) : d.path;
        std::vector<uint8_t> bytes;
        // The read goes into a local vector, so a failed open or discard leaves the draft, its
        // path and its revision as they were.
        if (!read(path, &bytes)) return fail(error, size, "Not a memory card: " + path) ? 1 : 0;
        d.path = path;
        d.image = d.disk = bytes;
        d.loaded = true;
        d.revision++;
        return 1;
      }
      case kCardCopy: {
        Draft& to = drafts[c.val & 1];
        int from_block = block_of(d, static_cast<int>(c.value));
        int free_block = first_free(to);
        if (from_block < 0 || free_block < 0) return fail(error, size, "No room") ? 1 : 0;
        // Only the directory frame is copied, which is all that the save list and the free count
        // are made from. The target's revision rises and the source's stays.
        memcpy(to.image.data() + free_block * 128, d.image.data() + from_block * 128, 128);
        to.revision++;
        return 1;
      }
      case kCardDelete: {
        int b = block_of(d, static_cast<int>(c.value));
        if (b < 0) return fail(error, size, "No such save") ? 1 : 0;
        // The name stays in the frame, but block_of() no longer counts it. Later saves move down
        // one index, so an index chosen earlier may now mean another save; the new revision
        // exposes that.
        d.image[b * 128] = 0xA0;
        d.revision++;
        return 1;
      }
      case kCardImport: {
        int b = first_free(d);
        if (b < 0) return fail(error, size, "Card full") ? 1 : 0;
        add_save(d.image, b, "IMPORTED");
        d.revision++;
        return 1;
      }
      case kCardExport:
        return write(c.path, std::vector<uint8_t>(8192, 0x55)) ? 1 : (fail(error, size, "Cannot write") ? 1 : 0);
      case kCardSave:
      case kCardSaveAs: {
        std::string target = c.op == kCardSave ? d.path : std::string(c.path);
        if (!write(target, d.image)) return fail(error, size, "Cannot write " + target) ? 1 : 0;
        // Save As moves the draft onto its new file.
        d.path = target;
        // This ends the dirty state. The revision stays, because the saves and their indexes have
        // not changed.
        d.disk = d.image;
        return 1;
      }
      case kCardBackupPrimary:
      case kCardBackupSecondary:
        // The two codes are consecutive, so the difference is 0 or 1.
        backup[c.op - kCardBackupPrimary] = c.path;
        return 1;
      default:
        return 1;
    }
  }
  // save is an index among the saves, not a block number. With saves in blocks 2 and 5, save 1
  // gives block 5 and save 2 gives -1. An empty image gives -1 without being read.
  static int block_of(const Draft& d, int save) {
    int n = 0;
    for (int b = 1; b <= 15 && !d.image.empty(); b++)
      if (d.image[b * 128] == 0x51 && n++ == save) return b;
    return -1;
  }
  static int first_free(const Draft& d) {
    for (int b = 1; b <= 15 && !d.image.empty(); b++)
      if (d.image[b * 128] == 0xA0) return b;
    return -1;
  }
  const CardSnapshot* snapshot(int k) {
    Draft& d = drafts[k & 1];
    d.saves.clear();
    d.names.clear();
    uint16_t used = 0;
    int free_blocks = 0;
    for (int b = 1; b <= 15 && !d.image.empty(); b++) {
      uint8_t state = d.image[b * 128];
      if (state == 0xA0) {
        free_blocks++;
        continue;
      }
      // Bit b - 1 stands for block b, so block 3 sets 0x0004. Any state other than 0xA0 counts as
      // used, but only 0x51 adds a name, so the mask can have more bits than there are saves.
      used |= static_cast<uint16_t>(1u << (b - 1));
      if (state == 0x51)
        d.names.emplace_back(reinterpret_cast<const char*>(d.image.data() + b * 128 + 10),
                             strnlen(reinterpret_cast<const char*>(d.image.data() + b * 128 + 10), 20));
    }
    // The c_str() pointers are taken only after names is complete: a vector that grows moves its
    // strings, and short ones carry their text with them.
    d.saves.resize(d.names.size());
    for (size_t i = 0; i < d.names.size(); i++) {
      CardSnapshotSave& s = d.saves[i];
      memset(&s, 0, sizeof s);
      s.file_name = d.names[i].c_str();
      s.title = d.names[i].c_str();
      s.size_bytes = 8192;
      s.blocks = 1;
    }
    d.snap = CardSnapshot{};
    d.snap.path = d.path.c_str();
    d.snap.loaded = d.loaded;
    d.snap.valid = d.loaded;
    d.snap.editable = d.loaded && !d.locked;
    d.snap.writable = d.writable;
    d.snap.dirty = d.image != d.disk;
    d.snap.free_blocks = free_blocks;
    d.snap.used_mask = used;
    d.snap.revision = d.revision;
    d.snap.save_count = d.saves.size();
    d.snap.saves = d.saves.data();
    return &d.snap;
  }
};

}  // namespace fakes
