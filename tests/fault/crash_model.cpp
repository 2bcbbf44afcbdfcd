#include "crash_model.h"

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace torvin::fault::crash {
namespace {

constexpr int kNone = -1;
constexpr int kRoot = 0;
constexpr std::string_view kMessageEnd = "\n/EX\n";

// A write (`data` at `offset`) or a truncation (to `offset` bytes).
struct DataChange {
  bool truncate = false;
  int64_t offset = 0;
  std::string data;
};

// One change of one folder: each name to a node, or removed (kNone). A
// rename is one change of two names.
struct EntryChange {
  int folder = kRoot;
  std::vector<std::pair<std::string, int>> entries;
};

using Entries = std::map<std::string, int>;

struct Node {
  bool folder = false;
  // A file: its bytes on the disk, its changes since, and its bytes with
  // all of them.
  std::string durable;
  std::vector<DataChange> pending;
  std::string live;
  // The path it had before the run, while no change touched it.
  std::optional<std::string> untouched_at;
  // A folder: its entries on the disk, its changes since (their places in
  // Model::changes), and its entries with all of them.
  Entries durable_entries;
  std::vector<size_t> pending_changes;
  Entries live_entries;
};

struct Descriptor {
  int node = kNone;
  int64_t offset = 0;
  bool append = false;
};

// How much of a file's changes since its sync a state keeps: the first
// `whole`, and `part` bytes of the next one when it is cut.
struct Version {
  size_t whole = 0;
  size_t part = 0;
};

void put(std::string& bytes, const DataChange& change, size_t count) {
  const auto at = static_cast<size_t>(change.offset);
  if (change.truncate) {
    bytes.resize(at, '\0');
    return;
  }
  const size_t n = std::min(count, change.data.size());
  if (bytes.size() < at + n) bytes.resize(at + n, '\0');
  bytes.replace(at, n, change.data, 0, n);
}

// Where the weak disk may cut a write: inside a line, at a line end, and
// after each message end inside it. None for a write of one sector.
std::vector<size_t> cut_points(const DataChange& change) {
  const std::string& data = change.data;
  if (change.truncate || data.size() <= kSector) return {};
  std::set<size_t> cuts;
  size_t inside = data.size() / 2;
  while (inside < data.size() && data[inside - 1] == '\n') ++inside;
  if (inside < data.size()) cuts.insert(inside);
  const size_t line_end = data.rfind('\n', data.size() / 2 - 1);
  if (line_end != std::string::npos && line_end + 1 < data.size()) cuts.insert(line_end + 1);
  for (size_t at = data.find(kMessageEnd); at != std::string::npos; at = data.find(kMessageEnd, at + 1))
    if (at + kMessageEnd.size() < data.size()) cuts.insert(at + kMessageEnd.size());
  return {cuts.begin(), cuts.end()};
}

std::pair<std::string, std::string> split_path(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// Calls after which a power cut may leave a state that no earlier point
// left: those that change a file's bytes or a folder's entries.
bool changes_something(const Call& call) {
  switch (call.op) {
    case Call::Op::kOpen:
      return call.create || call.truncate;
    case Call::Op::kWrite:
    case Call::Op::kPwrite:
    case Call::Op::kTruncate:
    case Call::Op::kMkdir:
    case Call::Op::kRename:
    case Call::Op::kUnlink:
      return true;
    default:
      return false;
  }
}

// A key of a state that differs between any two states but by chance.
std::string key_of(const Changes& changes) {
  std::string key;
  for (const auto& [path, bytes] : changes) {
    key += path;
    key += '\0';
    key += bytes ? std::to_string(bytes->size()) + ":" + std::to_string(std::hash<std::string>{}(*bytes)) : "-";
    key += '\n';
  }
  return key;
}

// The states of a run, each once, in the order in which they first show.
class Distinct {
 public:
  void add(Changes changes, size_t calls_made) {
    std::vector<size_t>& same_key = by_key_[key_of(changes)];
    for (const size_t i : same_key)
      if (states_[i].changes == changes) return;
    same_key.push_back(states_.size());
    states_.push_back({std::move(changes), calls_made});
  }
  std::vector<State>& states() { return states_; }

 private:
  std::vector<State> states_;
  std::unordered_map<std::string, std::vector<size_t>> by_key_;
};

}  // namespace

std::string_view disk_name(Disk disk) { return disk == Disk::kOrdered ? "ordered" : "weak"; }

struct Replay::Model {
  Files before;
  std::vector<Node> nodes;
  std::vector<EntryChange> changes;
  std::map<int, Descriptor> descriptors;

  [[noreturn]] static void cannot(const Call& call, const std::string& why) {
    throw std::invalid_argument((call.label.empty() ? std::string("a call") : call.label) + ": " + why);
  }

  int new_node(bool folder) {
    nodes.emplace_back();
    nodes.back().folder = folder;
    return static_cast<int>(nodes.size()) - 1;
  }

  // The node at `path` as the calls so far left it, or kNone.
  int lookup(const std::string& path) const {
    if (path == ".") return kRoot;
    int node = kRoot;
    size_t from = 0;
    while (node != kNone) {
      const size_t slash = path.find('/', from);
      const std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      if (!nodes[node].folder) return kNone;
      const auto it = nodes[node].live_entries.find(name);
      node = it == nodes[node].live_entries.end() ? kNone : it->second;
      if (slash == std::string::npos) return node;
      from = slash + 1;
    }
    return kNone;
  }

  int folder_of(const Call& call, const std::string& path) const {
    const int folder = lookup(split_path(path).first);
    if (folder == kNone || !nodes[folder].folder) cannot(call, "no folder for " + path);
    return folder;
  }

  void change_entries(int folder, std::vector<std::pair<std::string, int>> entries) {
    for (const auto& [name, node] : entries) {
      if (node == kNone) {
        nodes[folder].live_entries.erase(name);
      } else {
        nodes[folder].live_entries[name] = node;
      }
    }
    nodes[folder].pending_changes.push_back(changes.size());
    changes.push_back({folder, std::move(entries)});
  }

  void change_data(int node, DataChange change) {
    Node& n = nodes[node];
    put(n.live, change, change.data.size());
    n.pending.push_back(std::move(change));
    n.untouched_at.reset();
  }

  Descriptor& descriptor(const Call& call) {
    const auto it = descriptors.find(call.fd);
    if (it == descriptors.end()) cannot(call, "descriptor " + std::to_string(call.fd) + " was not opened");
    return it->second;
  }

  int file_of(const Call& call) {
    const int node = descriptor(call).node;
    if (nodes[node].folder) cannot(call, "a folder written to");
    return node;
  }

  void apply(const Call& call) {
    switch (call.op) {
      case Call::Op::kOpen: {
        int node = lookup(call.path);
        if (node == kNone) {
          if (!call.create) cannot(call, call.path + " is not there");
          const int folder = folder_of(call, call.path);
          node = new_node(false);
          change_entries(folder, {{split_path(call.path).second, node}});
        }
        if (call.truncate && !nodes[node].folder) change_data(node, {true, 0, {}});
        descriptors[call.fd] = {node, 0, call.append};
        break;
      }
      case Call::Op::kClose:
        descriptors.erase(call.fd);
        break;
      case Call::Op::kWrite: {
        const int node = file_of(call);
        Descriptor& d = descriptor(call);
        const int64_t at = d.append ? static_cast<int64_t>(nodes[node].live.size()) : d.offset;
        change_data(node, {false, at, call.data});
        d.offset = at + static_cast<int64_t>(call.data.size());
        break;
      }
      case Call::Op::kPwrite:
        change_data(file_of(call), {false, call.offset, call.data});
        break;
      case Call::Op::kRead:
        descriptor(call).offset += call.offset;
        break;
      case Call::Op::kSeek:
        descriptor(call).offset = call.offset;
        break;
      case Call::Op::kTruncate:
        change_data(file_of(call), {true, call.offset, {}});
        break;
      case Call::Op::kSync: {
        Node& n = nodes[descriptor(call).node];
        if (n.folder) {
          n.durable_entries = n.live_entries;
          n.pending_changes.clear();
        } else {
          n.durable = n.live;
          n.pending.clear();
        }
        break;
      }
      case Call::Op::kMkdir: {
        if (lookup(call.path) != kNone) cannot(call, call.path + " is there already");
        const int folder = folder_of(call, call.path);
        change_entries(folder, {{split_path(call.path).second, new_node(true)}});
        break;
      }
      case Call::Op::kRename: {
        const int node = lookup(call.path);
        if (node == kNone) cannot(call, call.path + " is not there");
        const int from = folder_of(call, call.path);
        if (folder_of(call, call.target) != from) cannot(call, "a rename between two folders");
        if (call.path == call.target) break;
        change_entries(from, {{split_path(call.path).second, kNone}, {split_path(call.target).second, node}});
        break;
      }
      case Call::Op::kUnlink: {
        const int node = lookup(call.path);
        if (node == kNone) cannot(call, call.path + " is not there");
        if (nodes[node].folder) cannot(call, "a folder removed");
        change_entries(folder_of(call, call.path), {{split_path(call.path).second, kNone}});
        break;
      }
    }
  }

  // Every file below `folder` under the entries that a state keeps.
  void walk(const std::vector<Entries>& entries, int folder, const std::string& prefix,
            std::vector<std::pair<std::string, int>>& files) const {
    for (const auto& [name, node] : entries[folder]) {
      if (nodes[node].folder) {
        walk(entries, node, prefix + name + "/", files);
      } else {
        files.emplace_back(prefix + name, node);
      }
    }
  }

  // The entries of every folder that a power cut can leave, by the disk's
  // rule, each as one list over all nodes (a file's stays empty).
  std::vector<std::vector<Entries>> folder_choices(Disk disk) const {
    std::vector<int> folders;
    for (size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].folder) folders.push_back(static_cast<int>(i));
    auto with = [&](const std::function<size_t(int folder)>& kept) {
      std::vector<Entries> entries(nodes.size());
      for (const int f : folders) {
        entries[f] = nodes[f].durable_entries;
        const size_t count = kept(f);
        for (size_t i = 0; i < count; ++i)
          for (const auto& [name, node] : changes[nodes[f].pending_changes[i]].entries) {
            if (node == kNone) {
              entries[f].erase(name);
            } else {
              entries[f][name] = node;
            }
          }
      }
      return entries;
    };
    std::vector<std::vector<Entries>> choices;
    if (disk == Disk::kOrdered) {
      // Every change up to some point, and at least those on the disk: a
      // change that a sync made durable carries all earlier ones with it.
      std::vector<bool> pending(changes.size(), false);
      for (const int f : folders)
        for (const size_t c : nodes[f].pending_changes) pending[c] = true;
      size_t first = 0;
      for (size_t c = 0; c < changes.size(); ++c)
        if (!pending[c]) first = c + 1;
      for (size_t end = first; end <= changes.size(); ++end)
        choices.push_back(with([&](int f) {
          const std::vector<size_t>& p = nodes[f].pending_changes;
          return static_cast<size_t>(std::count_if(p.begin(), p.end(), [&](size_t c) { return c < end; }));
        }));
      return choices;
    }
    // Each folder on its own: any number of its first changes since its sync.
    std::map<int, size_t> kept;
    for (const int f : folders) kept[f] = 0;
    while (true) {
      choices.push_back(with([&](int f) { return kept[f]; }));
      auto it = kept.begin();
      for (; it != kept.end(); ++it) {
        if (it->second < nodes[it->first].pending_changes.size()) {
          ++it->second;
          break;
        }
        it->second = 0;
      }
      if (it == kept.end()) return choices;
    }
  }

  // What a power cut can keep of a file's changes since its sync.
  std::vector<Version> versions(int node, Disk disk) const {
    const std::vector<DataChange>& pending = nodes[node].pending;
    std::vector<Version> all;
    for (size_t whole = 0; whole <= pending.size(); ++whole) {
      all.push_back({whole, 0});
      if (disk == Disk::kWeak && whole < pending.size())
        for (const size_t part : cut_points(pending[whole])) all.push_back({whole, part});
    }
    return all;
  }

  std::string bytes_of(int node, Version version) const {
    const Node& n = nodes[node];
    std::string bytes = n.durable;
    for (size_t i = 0; i < version.whole; ++i) put(bytes, n.pending[i], n.pending[i].data.size());
    if (version.part > 0) put(bytes, n.pending[version.whole], version.part);
    return bytes;
  }

  void power_cut(Disk disk, size_t calls_made, Distinct& states) const {
    for (const std::vector<Entries>& entries : folder_choices(disk)) {
      std::vector<std::pair<std::string, int>> files;
      walk(entries, kRoot, "", files);
      // The files whose bytes a power cut may leave in more than one way.
      std::vector<int> open;
      for (const auto& [path, node] : files)
        if (!nodes[node].pending.empty() && std::find(open.begin(), open.end(), node) == open.end())
          open.push_back(node);
      std::vector<std::vector<Version>> each;
      each.reserve(open.size());
      for (const int node : open) each.push_back(versions(node, disk));
      std::vector<size_t> pick(open.size(), 0);
      while (true) {
        std::map<int, std::string> chosen;
        for (size_t i = 0; i < open.size(); ++i) chosen[open[i]] = bytes_of(open[i], each[i][pick[i]]);
        Changes state;
        std::set<std::string> present;
        for (const auto& [path, node] : files) {
          present.insert(path);
          const Node& n = nodes[node];
          if (n.untouched_at == path && n.pending.empty()) continue;
          const auto it = chosen.find(node);
          const std::string& bytes = it != chosen.end() ? it->second : n.durable;
          const auto was = before.find(path);
          if (was == before.end() || was->second != bytes) state[path] = bytes;
        }
        for (const auto& [path, bytes] : before)
          if (!present.count(path)) state[path] = std::nullopt;
        states.add(std::move(state), calls_made);
        size_t i = 0;
        for (; i < pick.size(); ++i) {
          if (++pick[i] < each[i].size()) break;
          pick[i] = 0;
        }
        if (i == pick.size()) break;
      }
    }
  }
};

Replay::Replay(const Files& before) : model_(std::make_unique<Model>()) {
  Model& m = *model_;
  m.before = before;
  m.new_node(true);
  for (const auto& [path, bytes] : before) {
    int folder = kRoot;
    size_t from = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', from)) {
      const std::string name = path.substr(from, slash - from);
      auto it = m.nodes[folder].live_entries.find(name);
      int next = it == m.nodes[folder].live_entries.end() ? kNone : it->second;
      if (next == kNone) {
        next = m.new_node(true);
        m.nodes[folder].live_entries[name] = next;
        m.nodes[folder].durable_entries[name] = next;
      }
      folder = next;
      from = slash + 1;
    }
    const int file = m.new_node(false);
    m.nodes[file].durable = m.nodes[file].live = bytes;
    m.nodes[file].untouched_at = path;
    m.nodes[folder].live_entries[path.substr(from)] = file;
    m.nodes[folder].durable_entries[path.substr(from)] = file;
  }
}

Replay::~Replay() = default;

void Replay::apply(const Call& call) { model_->apply(call); }

std::vector<Changes> Replay::power_cut(Disk disk) const {
  Distinct distinct;
  model_->power_cut(disk, 0, distinct);
  std::vector<Changes> states;
  for (State& state : distinct.states()) states.push_back(std::move(state.changes));
  return states;
}

Files Replay::files() const {
  std::vector<Entries> entries(model_->nodes.size());
  for (size_t i = 0; i < model_->nodes.size(); ++i) entries[i] = model_->nodes[i].live_entries;
  std::vector<std::pair<std::string, int>> files;
  model_->walk(entries, kRoot, "", files);
  Files all;
  for (const auto& [path, node] : files) all[path] = model_->nodes[node].live;
  return all;
}

std::vector<State> crash_states(const Files& before, const std::vector<Call>& calls, Disk disk) {
  Replay replay(before);
  Distinct distinct;
  for (Changes& state : replay.power_cut(disk)) distinct.add(std::move(state), 0);
  for (size_t i = 0; i < calls.size(); ++i) {
    replay.apply(calls[i]);
    // A sync, a read or a close leaves no state that the point before it
    // did not leave.
    if (!changes_something(calls[i])) continue;
    for (Changes& state : replay.power_cut(disk)) distinct.add(std::move(state), i + 1);
  }
  return std::move(distinct.states());
}

}  // namespace torvin::fault::crash
