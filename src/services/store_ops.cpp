#include "services/service_ops.h"

namespace app_lib::services {
namespace {

using StoreOp = std::function<Result<nlohmann::json>(StoreFile&, const nlohmann::json& args)>;

Result<StoreFile*> open_store(ServiceState& state, const nlohmann::json& args) {
  auto name = string_arg(args, "path");
  if (!name) return fail(name.error());
  if (!valid_store_name(*name)) return fail("invalid store path: " + *name);
  auto& slot = state.stores[*name];
  if (!slot) {
    auto store = std::make_unique<StoreFile>(state.store_dir / *name);
    if (auto loaded = store->load(); !loaded) {
      state.stores.erase(*name);
      return fail(loaded.error());
    }
    slot = std::move(store);
  }
  return slot.get();
}

Result<std::string> key_arg(const nlohmann::json& args) { return string_arg(args, "key"); }

}  // namespace

void add_store_ops(ServiceOps& ops, ServiceState& state) {
  const std::map<std::string, StoreOp> table{
      {"load", [](StoreFile&, const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(); }},
      {"get_store", [](StoreFile&, const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(); }},
      {"get", [](StoreFile& s, const nlohmann::json& a) -> Result<nlohmann::json> {
         auto key = key_arg(a);
         if (!key) return fail(key.error());
         return s.data().contains(*key) ? s.data()[*key] : nlohmann::json();
       }},
      {"has", [](StoreFile& s, const nlohmann::json& a) -> Result<nlohmann::json> {
         auto key = key_arg(a);
         if (!key) return fail(key.error());
         return nlohmann::json(s.data().contains(*key));
       }},
      {"set", [](StoreFile& s, const nlohmann::json& a) -> Result<nlohmann::json> {
         auto key = key_arg(a);
         if (!key) return fail(key.error());
         s.data()[*key] = a.value("value", nlohmann::json());
         return nlohmann::json();
       }},
      {"delete", [](StoreFile& s, const nlohmann::json& a) -> Result<nlohmann::json> {
         auto key = key_arg(a);
         if (!key) return fail(key.error());
         return nlohmann::json(s.data().erase(*key) > 0);
       }},
      {"clear", [](StoreFile& s, const nlohmann::json&) -> Result<nlohmann::json> {
         s.data() = nlohmann::json::object();
         return nlohmann::json();
       }},
      {"reset", [](StoreFile& s, const nlohmann::json&) -> Result<nlohmann::json> {
         s.data() = nlohmann::json::object();
         return nlohmann::json();
       }},
      {"keys", [](StoreFile& s, const nlohmann::json&) -> Result<nlohmann::json> {
         nlohmann::json out = nlohmann::json::array();
         for (auto it = s.data().begin(); it != s.data().end(); ++it) out.push_back(it.key());
         return out;
       }},
      {"values", [](StoreFile& s, const nlohmann::json&) -> Result<nlohmann::json> {
         nlohmann::json out = nlohmann::json::array();
         for (const auto& v : s.data()) out.push_back(v);
         return out;
       }},
      {"entries", [](StoreFile& s, const nlohmann::json&) -> Result<nlohmann::json> {
         nlohmann::json out = nlohmann::json::array();
         for (auto it = s.data().begin(); it != s.data().end(); ++it) out.push_back({it.key(), it.value()});
         return out;
       }},
      {"length", [](StoreFile& s, const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(s.data().size()); }},
      {"reload", [](StoreFile& s, const nlohmann::json&) -> Result<nlohmann::json> {
         if (auto r = s.load(); !r) return fail(r.error());
         return nlohmann::json();
       }},
      {"save", [](StoreFile& s, const nlohmann::json&) -> Result<nlohmann::json> {
         if (auto r = s.save(); !r) return fail(r.error());
         return nlohmann::json();
       }},
  };
  for (const auto& [name, op] : table) {
    ops["plugin:store|" + name] = [op, &state](const nlohmann::json& args, OpContext&, OpReply reply) {
      auto store = open_store(state, args);
      if (!store) return reply(fail(store.error()));
      reply(op(**store, args));
    };
  }
}

}  // namespace app_lib::services
