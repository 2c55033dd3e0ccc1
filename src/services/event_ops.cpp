#include "services/service_ops.h"

namespace app_lib::services {

void add_event_ops(ServiceOps& ops) {
  ops["plugin:event|listen"] = [](const nlohmann::json& args, OpContext& ctx, OpReply reply) {
    auto event = string_arg(args, "event");
    if (!event) return reply(fail(event.error()));
    const auto id = args.value("handler", std::uint64_t{0});
    ctx.events.listen(*event, id);
    reply(nlohmann::json(id));
  };
  ops["plugin:event|unlisten"] = [](const nlohmann::json& args, OpContext& ctx, OpReply reply) {
    auto event = string_arg(args, "event");
    if (!event) return reply(fail(event.error()));
    ctx.events.unlisten(*event, args.value("eventId", std::uint64_t{0}));
    reply(nlohmann::json());
  };
  auto emit = [](const nlohmann::json& args, OpContext& ctx, OpReply reply) {
    auto event = string_arg(args, "event");
    if (!event) return reply(fail(event.error()));
    ctx.events.emit(*event, args.value("payload", nlohmann::json()));
    reply(nlohmann::json());
  };
  ops["plugin:event|emit"] = emit;
  // The only page that listens is window `main`'s, so every target is it.
  ops["plugin:event|emit_to"] = emit;
}

}  // namespace app_lib::services
