/*
 * Connects the page's listen, unlisten and emit calls to the event hub in the call's context.
 * typed_op decodes the named arguments first, so the bodies read them by position: 0 is the event
 * name, 1 the handler, event id or payload.
 */
#include "services/service_ops.h"

namespace app_lib::services {

void add_event_ops(ServiceOps& ops) {
  const ArgSpec event{"event", ArgType::String};
  ops["plugin:event|listen"] = typed_op("plugin:event|listen", {event, {"handler", ArgType::Unsigned}},
                                        [](const Args& a, OpContext& ctx, OpReply reply) {
                                          ctx.events.listen(a.str(0), a.unsigned_int(1));
                                          // The handler number doubles as the event id: listening
                                          // with handler 7 replies 7, and the page passes 7 back
                                          // as eventId to stop.
                                          reply(nlohmann::json(a.unsigned_int(1)));
                                        });
  ops["plugin:event|unlisten"] = typed_op("plugin:event|unlisten", {event, {"eventId", ArgType::Unsigned}},
                                          [](const Args& a, OpContext& ctx, OpReply reply) {
                                            ctx.events.unlisten(a.str(0), a.unsigned_int(1));
                                            reply(nlohmann::json());
                                          });
  for (const char* key : {"plugin:event|emit", "plugin:event|emit_to"}) {
    // The only page that listens is window `main`'s, so every target is it.
    ops[key] =
        typed_op(key, {event, {"payload", ArgType::Any, true}}, [](const Args& a, OpContext& ctx, OpReply reply) {
          // An omitted payload is emitted as JSON null.
          ctx.events.emit(a.str(0), a.given(1) ? a.any(1) : nlohmann::json());
          reply(nlohmann::json());
        });
  }
}

}  // namespace app_lib::services
