// Calls in the window: the voice device's access token, routing a ringing
// call, and the voicemail list with its recordings (a short real WAV file).
import { randomBytes } from 'node:crypto';
import { forbidden, invalid, notFound } from '../http.mjs';
import { Reply } from '../router.mjs';
import { toneWav } from '../wav.mjs';

const hasDialer = (user) => user.has_god_mode || user.component_access.includes('component.dialer');

// half a second of soft tone
const WAV = toneWav();

export function register({ router }) {
  const voice = (ctx) => ctx.store('voice');
  const dialer = (handler) => (ctx) => {
    if (!hasDialer(ctx.user)) throw forbidden();
    return handler(ctx);
  };
  const message = (ctx) => {
    const found = voice(ctx).messages.find((m) => String(m.id) === ctx.params.id && !m.archived);
    if (!found) throw notFound('No such voicemail.');
    return found;
  };

  // Users without phone access get no token, which the page reads as "no calls here".
  // The phone signalling stand-in takes only tokens minted here.
  router.post('/api/ext_dialer/voice-token', (ctx) => {
    if (!hasDialer(ctx.user)) return {};
    const token = `sim-voice-${ctx.workspace.slug}-${ctx.user.id}-${Date.now()}-${randomBytes(6).toString('hex')}`;
    voice(ctx).tokens.push({ token, identity: `user-${ctx.user.id}` });
    return { token };
  });

  router.post(
    '/api/ext_dialer/inbound-route',
    dialer((ctx) => {
      const { call_id: callId, route } = ctx.body ?? {};
      if (typeof callId !== 'string' || callId === '') throw invalid({ call_id: ['The call id is required.'] });
      if (route !== 'agent' && route !== 'voicemail') throw invalid({ route: ['The route must be agent or voicemail.'] });
      voice(ctx).routed.push({ call_id: callId, route });
      return { ok: true };
    }),
  );

  router.get(
    '/api/ext_dialer/messages',
    dialer((ctx) => {
      const live = voice(ctx).messages.filter((m) => !m.archived);
      const perPage = Math.min(Math.max(Number(ctx.query.get('per_page')) || 10, 1), 50);
      const page = Math.max(Number(ctx.query.get('page')) || 1, 1);
      const slice = live.slice((page - 1) * perPage, page * perPage);
      return {
        messages: slice.map(({ archived: _a, ...m }) => m),
        unread_count: live.filter((m) => !m.read_at).length,
        total: live.length,
        page,
        has_more: page * perPage < live.length,
      };
    }),
  );

  router.post(
    '/api/ext_dialer/messages/:id/read',
    dialer((ctx) => {
      message(ctx).read_at ??= new Date().toISOString();
      return { ok: true };
    }),
  );

  router.post(
    '/api/ext_dialer/messages/:id/archive',
    dialer((ctx) => {
      message(ctx).archived = ctx.body?.archived !== false;
      return { ok: true };
    }),
  );

  router.get(
    '/api/ext_dialer/messages/:id/audio',
    dialer((ctx) => {
      const m = message(ctx);
      if (!m.has_audio) throw notFound('This voicemail has no recording.');
      return { url: `${ctx.workspace.origin}/media/voicemail/${m.id}.wav` };
    }),
  );

  router.get('/media/voicemail/:file', (ctx) => {
    if (!/^\d+\.wav$/.test(ctx.params.file)) throw notFound();
    return Reply.bytes(200, WAV, 'audio/wav');
  });
}
