/*
 * Registers the store operations under "plugin:store|" plus their name. A call passes its decoded
 * arguments to open_store, which finds the store named by argument 0 in state.stores or loads it
 * from disk on first use, and the table's lambda then works on that StoreFile. Changes such as
 * set, delete and clear touch memory alone; the save operation writes them to the file. Stores
 * stay open in the shared state, so later calls with the same name see the same data.
 */
#include "services/service_ops.h"

namespace app_lib::services {
namespace {

// Arguments: 0 the store's path, then the operation's own (1 key, 2 value).
using StoreOp = std::function<Result<nlohmann::json>(StoreFile&, const Args& args)>;

// extra lists the arguments that follow the path, so its first entry is argument 1 in op.
struct StoreOpDef {
  std::vector<ArgSpec> extra;
  StoreOp op;
};

// The returned pointer belongs to state.stores. operator[] makes an empty slot first; when loading
// fails, that slot is erased again, so a later call tries the file afresh.
Result<StoreFile*> open_store(ServiceState& state, const std::string& name) {
  if (!valid_store_name(name)) return fail("invalid store path: " + name);
  auto& slot = state.stores[name];
  if (!slot) {
    auto store = std::make_unique<StoreFile>(state.store_dir / name);
    if (auto loaded = store->load(); !loaded) {
      state.stores.erase(name);
      return fail(loaded.error());
    }
    slot = std::move(store);
  }
  return slot.get();
}

}  // namespace

void add_store_ops(ServiceOps& ops, ServiceState& state) {
  const ArgSpec key{"key", ArgType::String};
  // load and get_store have empty bodies because open_store has done the loading before they run.
  const std::map<std::string, StoreOpDef> table{
      {"load", {{}, [](StoreFile&, const Args&) -> Result<nlohmann::json> { return nlohmann::json(); }}},
      {"get_store", {{}, [](StoreFile&, const Args&) -> Result<nlohmann::json> { return nlohmann::json(); }}},
      {"get",
       {{key},
        [](StoreFile& s, const Args& a) -> Result<nlohmann::json> {
          return s.data().contains(a.str(1)) ? s.data()[a.str(1)] : nlohmann::json();
        }}},
      {"has",
       {{key},
        [](StoreFile& s, const Args& a) -> Result<nlohmann::json> {
          return nlohmann::json(s.data().contains(a.str(1)));
        }}},
      {"set",
       {{key, {"value", ArgType::Any, true}},
        [](StoreFile& s, const Args& a) -> Result<nlohmann::json> {
          // A missing value is stored as null, so has then answers true while get answers null, as
          // it does for an absent key.
          s.data()[a.str(1)] = a.given(2) ? a.any(2) : nlohmann::json();
          return nlohmann::json();
        }}},
      {"delete",
       {{key},
        [](StoreFile& s, const Args& a) -> Result<nlohmann::json> {
          return nlohmann::json(s.data().erase(a.str(1)) > 0);
        }}},
      {"clear",
       {{},
        [](StoreFile& s, const Args&) -> Result<nlohmann::json> {
          s.data() = nlohmann::json::object();
          return nlohmann::json();
        }}},
      {"reset",
       {{},
        [](StoreFile& s, const Args&) -> Result<nlohmann::json> {
          s.data() = nlohmann::json::object();
          return nlohmann::json();
        }}},
      {"keys",
       {{},
        [](StoreFile& s, const Args&) -> Result<nlohmann::json> {
          nlohmann::json out = nlohmann::json::array();
          for (auto it = s.data().begin(); it != s.data().end(); ++it) out.push_back(it.key());
          return out;
        }}},
      {"values",
       {{},
        [](StoreFile& s, const Args&) -> Result<nlohmann::json> {
          nlohmann::json out = nlohmann::json::array();
          for (const auto& v : s.data()) out.push_back(v);
          return out;
        }}},
      {"entries",
       {{},
        [](StoreFile& s, const Args&) -> Result<nlohmann::json> {
          nlohmann::json out = nlohmann::json::array();
          // Makes a two-element array, for example ["a", 1], not an object.
          for (auto it = s.data().begin(); it != s.data().end(); ++it) out.push_back({it.key(), it.value()});
          return out;
        }}},
      {"length",
       {{}, [](StoreFile& s, const Args&) -> Result<nlohmann::json> { return nlohmann::json(s.data().size()); }}},
      {"reload",
       {{},
        [](StoreFile& s, const Args&) -> Result<nlohmann::json> {
          // A successful reload drops unsaved changes; a failed one keeps them.
          if (auto r = s.load(); !r) return fail(r.error());
          return nlohmann::json();
        }}},
      {"save",
       {{},
        [](StoreFile& s, const Args&) -> Result<nlohmann::json> {
          if (auto r = s.save(); !r) return fail(r.error());
          return nlohmann::json();
        }}},
  };
  for (const auto& [name, def] : table) {
    std::vector<ArgSpec> specs{{"path", ArgType::String}};
    specs.insert(specs.end(), def.extra.begin(), def.extra.end());
    const std::string op_key = "plugin:store|" + name;
    // The table dies when this function returns, so op is copied; state is held by reference and
    // must outlive ops.
    ops[op_key] = typed_op(op_key, std::move(specs), [op = def.op, &state](const Args& a, OpContext&, OpReply reply) {
      auto store = open_store(state, a.str(0));
      if (!store) return reply(fail(store.error()));
      reply(op(**store, a));
    });
  }
}

}  // namespace app_lib::services
