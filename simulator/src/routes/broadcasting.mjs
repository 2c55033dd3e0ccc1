// Channel authorisation for the realtime client. The answer is the Pusher
// auth body: the app key and an HMAC-SHA256 over "<socket id>:<channel>".
import { forbidden, invalid } from '../http.mjs';
import { isValidSocketId, signChannel } from '../realtime/channels.mjs';

export function register({ router, channels }) {
  // pusher-js sends a form body, the app's axios authoriser JSON; both arrive parsed.
  router.post('/broadcasting/auth', (ctx) => {
    const { socket_id: socketId, channel_name: channel } = ctx.body;
    const errors = {};
    if (!isValidSocketId(socketId)) errors.socket_id = ['The socket id is invalid.'];
    if (typeof channel !== 'string' || channel === '') errors.channel_name = ['The channel name field is required.'];
    if (Object.keys(errors).length) throw invalid(errors);
    if (!channels.mayJoin(channel, { tenant: ctx.tenant, user: ctx.user, workspace: ctx.workspace })) throw forbidden();
    return { auth: signChannel(ctx.workspace.app, socketId, channel) };
  });
}
