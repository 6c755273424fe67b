// The folders of a walk read ahead by a few threads of their own, while one
// thread puts the list together in its own order: the walk asks for the
// first folder, each reading asks for the folders it names (the last asked
// is read first, so the readers go depth first, as the walk does), and the
// walk takes each reading when it comes to that folder.
//
// Each reading is made by `read`, which any of the threads may call (the
// file system's calls are safe from any thread), and names the folders in
// it in its `below`. A folder that the walk never takes (a second path to
// a folder walked before) may be read all the same; a folder that two
// readings name is read ahead once, by the path asked for first, and the
// walk reads any other path to it itself, with every folder below that
// path (so a tree whose folder two paths reach, as a bind mount makes, may
// be walked no faster than by one thread, but walked the same). Where
// memory runs out for asking, the walk reads what was not asked for itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace quennix {

// `Reading`: what one folder of a walk holds, as the list takes it, with
// `below`, the folders in it in the walk's order: pairs of the path the
// walk takes to each and its identity, where it can be had.
template <typename Reading>
class FolderReaders {
 public:
  using Read = std::function<Reading(const std::string& subfolder)>;

  // `threads` readers; with fewer than two, or where no thread can be had,
  // every reading is made by the thread that takes it.
  FolderReaders(Read read, unsigned threads) : read_(std::move(read)) {
    for (unsigned k = 0; k < threads && threads > 1; ++k) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      } catch (const std::bad_alloc&) {
        break;
      }
    }
  }

  ~FolderReaders() {
    {
      std::lock_guard held(lock_);
      ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  FolderReaders(const FolderReaders&) = delete;
  FolderReaders& operator=(const FolderReaders&) = delete;

  // Asks for the reading of `subfolder`, the folder `identity` (where it is
  // known), ahead of the walk, unless that folder was asked for by another
  // path.
  void ask(const std::string& subfolder, const std::optional<FileIdentity>& identity) {
    if (threads_.empty()) return;
    std::lock_guard held(lock_);
    try {
      askHeld(subfolder, identity);
    } catch (const std::bad_alloc&) {
      return;
    }
    wake_.notify_one();
  }

  // The reading of `subfolder`: the one read ahead, waited for, or one made
  // now (also where reading it ahead threw); an exception of a reading made
  // now is thrown here.
  Reading take(const std::string& subfolder) {
    std::unique_lock held(lock_);
    auto slot = results_.find(subfolder);
    if (slot == results_.end()) {
      held.unlock();
      return read_(subfolder);
    }
    done_.wait(held, [&] { return slot->second.ready; });
    Slot taken = std::move(slot->second);
    results_.erase(slot);
    held.unlock();
    if (!taken.reading) return read_(subfolder);
    return std::move(*taken.reading);
  }

 private:
  struct Slot {
    bool ready = false;
    std::optional<Reading> reading;  // none where reading it threw
  };

  // The slot is made before the folder is queued, so that a reader always
  // finds it; a folder not queued is read by the walk.
  void askHeld(const std::string& subfolder, const std::optional<FileIdentity>& identity) {
    if (identity && !asked_.insert(*identity).second) return;
    auto slot = results_.try_emplace(subfolder).first;
    try {
      queue_.push_back(subfolder);
    } catch (...) {
      results_.erase(slot);
      throw;
    }
  }

  void work() {
    std::unique_lock held(lock_);
    for (;;) {
      wake_.wait(held, [&] { return ending_ || !queue_.empty(); });
      if (ending_) return;
      std::string subfolder = std::move(queue_.back());
      queue_.pop_back();
      held.unlock();
      std::optional<Reading> reading;
      try {
        reading.emplace(read_(subfolder));
      } catch (...) {
        // The walk reads it again itself, and meets what this met.
      }
      held.lock();
      Slot& slot = results_.find(subfolder)->second;  // made when it was asked for, taken once ready
      slot.reading = std::move(reading);
      slot.ready = true;
      // The first folder named is read next, asked for while the lock is
      // held, before the walk can take the reading.
      bool asked = false;
      try {
        if (slot.reading) {
          const auto& named = slot.reading->below;
          asked = !named.empty();
          for (auto folder = named.rbegin(); folder != named.rend(); ++folder) askHeld(folder->first, folder->second);
        }
      } catch (const std::bad_alloc&) {
      }
      done_.notify_all();
      if (asked) wake_.notify_all();
    }
  }

  Read read_;
  std::mutex lock_;
  std::condition_variable wake_;         // told to the readers: a folder was asked for, or the walk ended
  std::condition_variable done_;         // told to the walk: a reading is ready
  std::vector<std::string> queue_;       // the last asked for is read first
  std::map<std::string, Slot> results_;  // asked for and not yet taken
  FileIdentitySet asked_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quennix
