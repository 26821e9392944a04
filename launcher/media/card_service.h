// The memory-card service a host game may hand over (this program hands none): a version field and five
// functions over an opaque handle, the command record and the snapshots the service returns.
#ifndef LAUNCHER_CARD_SERVICE_H
#define LAUNCHER_CARD_SERVICE_H

#include <stddef.h>
#include <stdint.h>

extern "C" {

// Fixed to int32_t, the width of CardCommand::op; renumbering a value breaks services built with
// the old numbers.
enum ZeltraCardOp : int32_t {
  kCardOpen = 0,
  kCardDiscard = 1,
  kCardCopy = 2,
  kCardDelete = 3,
  kCardImport = 4,
  kCardExport = 5,
  kCardSave = 6,
  kCardSaveAs = 7,
  kCardBackupPrimary = 8,
  kCardBackupSecondary = 9,
};

struct CardCommand {
  int32_t op;
  int32_t card;
  int32_t val;
  int32_t flag;
  uint64_t value;
  uint64_t revision;
  const char* path;
};

struct CardSnapshotSave {
  const char* file_name;
  const char* title;
  const char* region;
  const char* game_id;
  const char* raw_title;
  uint64_t size_bytes;
  uint32_t blocks;
  uint32_t icon_frames;
  uint8_t icons[3][1024];
};

struct CardSnapshot {
  const char* path;
  const char* unavailable;
  const char* error;
  int32_t loaded;
  int32_t valid;
  int32_t editable;
  int32_t writable;
  int32_t dirty;
  int32_t free_blocks;
  uint16_t used_mask;
  uint64_t revision;
  uint64_t save_count;
  const CardSnapshotSave* saves;
};

// A separately built service is called through member offsets, so inserting or reordering members
// sends calls to the wrong function.
struct CardServiceApi {
  int32_t version;
  void* (*create)();
  void (*destroy)(void* service);
  const CardSnapshot* (*card)(void* service, int32_t index);
  int32_t (*execute)(void* service, const CardCommand* command, char* error, int32_t size);
  const char* (*backup_folder)(void* service, int32_t which);
};
}

static_assert(sizeof(CardCommand) == 40 && offsetof(CardCommand, path) == 32, "card command layout");
// Three 8-byte pointers and six int32_t fields put used_mask at 48; its 2 bytes plus 6 of padding
// put revision at 56. Four-byte pointers would give 36, so a 32-bit build stops here.
static_assert(offsetof(CardSnapshot, used_mask) == 48 && offsetof(CardSnapshot, revision) == 56 &&
                  offsetof(CardSnapshot, saves) == 72,
              "card snapshot layout");
// Five pointers take 40 bytes, size_bytes 8 and the two counts 8, which makes 56; 3 x 1024 icon
// bytes then give 3128.
static_assert(sizeof(CardSnapshotSave) == 3128 && offsetof(CardSnapshotSave, icons) == 56, "card save layout");

#endif
