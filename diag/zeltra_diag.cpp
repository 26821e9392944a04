/*
 * Wraps a DiagnosticSession in C functions that check their pointers and convert plain records
 * into the session's C++ types. The recording calls go through guarded, which turns an exception
 * into the handle's error text, stops the session and returns false. Once that text is set, the
 * recording query answers false and the error query hands the text out. A handle starts with
 * create and ends with destroy, whose result sits in thread-local storage because the handle is
 * gone by then. The last two functions, for the environment and the folder, need no handle.
 */
#include "diag/zeltra_diag.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "diag/diagnostic_session.h"
#include "util/zip_archive.h"

namespace fs = std::filesystem;
using zeltra::diagnostics::DiagnosticSession;
using zeltra::diagnostics::ReplayWriter;

struct ZeltraDiagSession {
  // Non-null in every handle that create returns, so the functions below test only the handle
  // before using it.
  std::unique_ptr<DiagnosticSession> session;
  // Filled only by guarded and not cleared afterwards; a later exception replaces the text.
  std::string error;
  // Keeps the text behind the pointer from the error query alive; the next such query may
  // overwrite it.
  std::string message;
};

namespace {

thread_local std::string t_last;
// Tells an empty shutdown text, returned as "", from no text at all, returned as null.
thread_local bool t_has_last = false;

// Throws on malformed text, so it must be called inside a try block, as create and the folder
// probe do.
fs::path from_utf8(const char* text) {
  if (!text) return {};
  if (!zeltra::mods::valid_utf8(text)) throw std::range_error("text is not valid UTF-8");
  return fs::path(text);
}

// Runs `fn`; a failure becomes the handle error and stops the session.
template <class F>
auto guarded(ZeltraDiagSession* h, F&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const std::exception& e) {
    h->error = e.what();
  } catch (...) {
    h->error = "diagnostics session failure";
  }
  // Reached only after an exception; a plain false from fn returns earlier and leaves the handle
  // error as it was.
  h->session->stop(h->error);
  return decltype(fn())();
}

// The size counts the terminator: 15 characters need a buffer of 16. Text that does not fit is
// refused whole, leaving the buffer untouched.
bool copy_out(const std::string& text, char* buffer, size_t size) {
  if (!buffer || size == 0 || text.size() >= size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

std::vector<ReplayWriter::Sidecar> sidecars(const ZeltraReplaySidecar* list, uint32_t count) {
  std::vector<ReplayWriter::Sidecar> out;
  for (uint32_t i = 0; i < count; ++i) {
    // An entry with no source text or a null suffix is dropped without failing the call; an empty
    // suffix is kept.
    if (!list[i].source_path || !*list[i].source_path || !list[i].suffix) continue;
    out.push_back({list[i].source_path, list[i].suffix});
  }
  return out;
}

}  // namespace

extern "C" {

// Stores the two pointers as given, so both strings must stay alive until create has read the
// record. It sets every field, so the record needs no clearing first; changes belong between this
// call and create.
void zeltra_diag_session_streaming_profile(ZeltraDiagSessionConfig* c, const char* folder, const char* name) {
  if (!c) return;
  c->folder = folder;
  c->name = name;
  c->extension = nullptr;
  c->digits = 6;
  c->first_segment = 1;
  c->segment_frames = 600;
  c->max_segments = 360;
  c->queue_bytes = 16777216;
  c->history_bytes = 268435456;
  c->segment_bytes = 16777216;
  c->stop_when_full = 1;
}

ZeltraDiagSession* zeltra_diag_session_create(const ZeltraDiagSessionConfig* c) {
  auto* h = new (std::nothrow) ZeltraDiagSession;
  if (!h) return nullptr;
  try {
    // A null config keeps this profile as it is. With a config, every option set below replaces
    // the profile's value, except that a null name leaves the empty one.
    DiagnosticSession::Options o = DiagnosticSession::gba_profile({}, "");
    if (c) {
      o.folder = from_utf8(c->folder);
      if (c->name) o.name = c->name;
      o.extension = c->extension ? c->extension : ".replay";
      o.digits = c->digits;
      o.first_segment = c->first_segment;
      o.segment_frames = c->segment_frames;
      o.max_segments = c->max_segments;
      o.queue_bytes = c->queue_bytes;
      o.history_bytes = c->history_bytes;
      o.segment_bytes = c->segment_bytes;
      o.stop_when_full = c->stop_when_full == 1 ? 1 : 0;
    }
    h->session = std::make_unique<DiagnosticSession>(std::move(o));
    return h;
  } catch (...) {
    // Bad UTF-8 in the folder or a failing constructor ends here, so no half-built handle gets
    // out.
    delete h;
    return nullptr;
  }
}

const char* zeltra_diag_session_destroy(ZeltraDiagSession* h) {
  if (!h) return nullptr;
  std::optional<std::string> text;
  try {
    std::optional<std::string> r = h->session->shutdown("");
    // The first source with something to say wins: the shutdown text, then the handle error, then
    // the session's own error. Status 0 and 1 add no text.
    if (r) {
      text = *r;
    } else if (!h->error.empty()) {
      text = h->error;
    } else {
      int st = h->session->status();
      if (st != 0 && st != 1) text = h->session->error();
    }
  } catch (...) {
    // The exception is turned into text so that the handle is still deleted below.
    text = "diagnostics session shutdown failed";
  }
  t_has_last = bool(text);
  // Copied before the delete; the returned pointer holds until the next destroy of a non-null
  // handle on this thread.
  t_last = text ? *text : std::string();
  delete h;
  return t_has_last ? t_last.c_str() : nullptr;
}

bool zeltra_diag_session_begin(ZeltraDiagSession* h, const char* header, const ZeltraReplaySidecar* copies,
                               uint32_t copy_count, const ZeltraReplaySidecar* texts, uint32_t text_count) {
  if (!h || !header || (!copies && copy_count) || (!texts && text_count)) return false;
  return guarded(h, [&] {
    std::string text = header;
    // The callback owns its copy of the header and ignores the segment number, so it gives the
    // same text whenever it is called, even after the caller's string is gone.
    return h->session->begin_segment([text](uint32_t) { return text; }, sidecars(copies, copy_count),
                                     sidecars(texts, text_count));
  });
}

bool zeltra_diag_session_snapshot(ZeltraDiagSession* h, const void* data, uint64_t size, char kind) {
  if (!h) return false;
  return guarded(h, [&] { return h->session->snapshot(data, size, kind); });
}

bool zeltra_diag_session_snapshot_raw(ZeltraDiagSession* h, const void* data, uint64_t size) {
  if (!h) return false;
  return guarded(h, [&] { return h->session->snapshot_raw(data, size); });
}

bool zeltra_diag_session_line(ZeltraDiagSession* h, const char* text) {
  if (!h || !text) return false;
  return guarded(h, [&] { return h->session->line(text); });
}

bool zeltra_diag_session_frame(ZeltraDiagSession* h, uint64_t frame, const ZeltraReplayPart* parts, uint32_t count) {
  // The count is checked before the fixed array of 12 slots is filled: 13 parts are refused here,
  // without setting the handle error or stopping the session.
  if (!h || count > ReplayWriter::kMaxParts || (!parts && count)) return false;
  return guarded(h, [&] {
    ReplayWriter::Part slots[ReplayWriter::kMaxParts];
    for (uint32_t i = 0; i < count; ++i) slots[i] = {parts[i].data, parts[i].size, parts[i].unchanged != 0};
    return h->session->frame(frame, slots, count);
  });
}

bool zeltra_diag_session_end(ZeltraDiagSession* h) {
  if (!h) return false;
  return guarded(h, [&] { return h->session->end(); });
}

bool zeltra_diag_session_ready(ZeltraDiagSession* h) {
  if (!h) return false;
  return guarded(h, [&] { return h->session->ready(); });
}

void zeltra_diag_session_completed_frame(ZeltraDiagSession* h) {
  if (h) h->session->completed_frame();
}

bool zeltra_diag_session_needs_segment(ZeltraDiagSession* h, uint64_t epoch, uint64_t pending) {
  return h && h->session->needs_segment(epoch, pending);
}

void zeltra_diag_session_accept_epoch(ZeltraDiagSession* h, uint64_t epoch) {
  if (h) h->session->accept_epoch(epoch);
}

// The handle error is tested first, so a session that guarded has stopped reads as not recording
// whatever the session itself says.
bool zeltra_diag_session_recording(ZeltraDiagSession* h) { return h && h->error.empty() && h->session->recording(); }

bool zeltra_diag_session_segment_open(ZeltraDiagSession* h) { return h && h->session->segment_open(); }
uint32_t zeltra_diag_session_segment(ZeltraDiagSession* h) { return h ? h->session->segment() : 0; }
uint32_t zeltra_diag_session_next_segment(ZeltraDiagSession* h) { return h ? h->session->segment() + 1 : 0; }
uint32_t zeltra_diag_session_oldest_segment(ZeltraDiagSession* h) { return h ? h->session->oldest_segment() : 0; }
uint64_t zeltra_diag_session_gaps(ZeltraDiagSession* h) { return h ? h->session->gaps() : 0; }

// On this system a backslash is an ordinary file-name character, so paths are handed out unchanged.
bool zeltra_diag_session_segment_path(ZeltraDiagSession* h, char* buffer, size_t size) {
  if (!h) return false;
  try {
    return copy_out(h->session->segment_path(), buffer, size);
  } catch (...) {
    return false;
  }
}

const char* zeltra_diag_session_error(ZeltraDiagSession* h) {
  if (!h) return "no diagnostics session";
  // Three steps in order: a caught failure, then null while recording goes on, then the session's
  // reason with a fixed text if that is empty.
  if (!h->error.empty()) return h->error.c_str();
  if (h->session->recording()) return nullptr;
  std::string e = h->session->error();
  h->message = e.empty() ? "recording stopped" : e;
  return h->message.c_str();
}

void zeltra_diag_session_stop(ZeltraDiagSession* h, const char* reason) {
  // Leaves the handle error alone, so a later error query takes its text from the session.
  if (h) h->session->stop(reason ? reason : "stopped");
}

bool zeltra_diag_session_report(ZeltraDiagSession* h, const void* state, uint64_t state_size, const uint32_t* pixels,
                                uint32_t width, uint32_t height, const char* note, char* buffer, size_t size) {
  if (!h) return false;
  if (state_size && !state) return false;
  return guarded(h, [&] {
    const auto* s = static_cast<const uint8_t*>(state);
    DiagnosticSession::Bytes bytes(s, s + state_size);
    fs::path p =
        h->session->report(std::move(bytes), pixels, uint64_t(width) * height, width, height, note ? note : "");
    if (p.empty()) return false;
    std::string text = zeltra::diagnostics::utf8(p);
    // The report already exists here, so a null buffer means success without the path; a buffer
    // that is too small returns false although the report was made.
    if (!buffer) return true;
    return copy_out(text, buffer, size);
  });
}

bool zeltra_diag_getenv(const char* name, char* buffer, size_t size) {
  if (!name || !buffer || size == 0) return false;
  if (!zeltra::mods::valid_utf8(name)) return false;
  const char* v = std::getenv(name);
  // Unset, empty, malformed and too long for the buffer all give the same false.
  if (!v || !*v) return false;
  if (!zeltra::mods::valid_utf8(v)) return false;
  return copy_out(v, buffer, size);
}

bool zeltra_diag_prepare_folder(const char* folder, char* buffer, size_t size) {
  if (!folder || !*folder) return false;
  try {
    fs::path p = from_utf8(folder);
    std::error_code ec;
    fs::create_directories(p, ec);
    // The error from creating the folders is not examined; what counts is whether a directory is
    // there now.
    if (!fs::is_directory(p, ec)) return false;
    fs::path abs = fs::absolute(p, ec);
    if (ec) return false;
    abs = abs.lexically_normal();
    // The probe never follows a link someone left under its name.
    fs::path probe = abs / (".zeltra-diag-probe-" + std::to_string(::getpid()));
    // O_EXCL makes an existing entry of that name a failure, so the unlink below is reached only
    // when this call made the file.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    // Normalising can leave a trailing slash, which the loop below strips: "/tmp/x/" becomes
    // "/tmp/x", while "/" survives because it is a single character.
    std::string text = zeltra::diagnostics::utf8(abs);
    // A slash after a colon stays, as it does after a drive name.
    while (text.size() >= 2 && text.back() == '/' && text[text.size() - 2] != ':') text.pop_back();
    if (!buffer) return false;
    return copy_out(text, buffer, size);
  } catch (...) {
    return false;
  }
}

}  // extern "C"
