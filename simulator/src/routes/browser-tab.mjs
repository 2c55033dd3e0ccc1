// Server browser sessions behind the live view: the session, its screenshot,
// a receive-only screencast address, and input by REST, which changes what
// the screencast draws (the address strip, the click crosshair, the typed-text bar).
import { notFound } from '../http.mjs';

const KIND = 'bt';

function isWebAddress(text) {
  try {
    const url = new URL(String(text));
    return url.protocol === 'https:' || url.protocol === 'http:';
  } catch {
    return false;
  }
}

const clamp = (value, lo, hi, fallback) => {
  const n = Number.parseInt(String(value ?? ''), 10);
  return Number.isFinite(n) ? Math.min(hi, Math.max(lo, n)) : fallback;
};

export function register({ router }) {
  const cast = (ctx) => ctx.sim.agentBrowser.screencast;
  const find = (ctx) => {
    const session = ctx.store('browserTab').sessions.get(ctx.params.id);
    if (!session) throw notFound('No such browser session.');
    return session;
  };
  // The renderer state of a session, with its address kept in step.
  const picture = (ctx, session) => {
    const state = cast(ctx).stateOf(ctx.workspace.slug, KIND, ctx.params.id);
    state.url = session.current_url;
    return state;
  };

  router.get('/api/browser-tab/sessions/:id', (ctx) => {
    const session = find(ctx);
    return { success: true, data: { id: ctx.params.id, data: { current_url: session.current_url } } };
  });

  router.get('/api/browser-tab/sessions/:id/screenshot', (ctx) => {
    const session = find(ctx);
    picture(ctx, session);
    const bytes = cast(ctx).frame(ctx.workspace.slug, KIND, ctx.params.id, { width: 1280, quality: 80 });
    return { success: true, data: { base64: Buffer.from(bytes).toString('base64'), format: 'jpeg' } };
  });

  router.get('/api/browser-tab/sessions/:id/screencast-url', (ctx) => {
    const session = find(ctx);
    picture(ctx, session);
    if (cast(ctx).hooks.refuse) return { success: false };
    const url = cast(ctx).issue(ctx.workspace, KIND, ctx.params.id, {
      quality: clamp(ctx.query.get('quality'), 1, 100, 80),
      maxWidth: clamp(ctx.query.get('maxWidth'), 16, 1280, 1280),
      fps: clamp(ctx.query.get('fps'), 1, 30, 15),
    });
    return { success: true, data: { url } };
  });

  router.post('/api/browser-tab/sessions/:id/navigate', (ctx) => {
    const session = find(ctx);
    if (!isWebAddress(ctx.body.url)) return { success: false, error: 'This address cannot be opened.' };
    session.current_url = String(ctx.body.url);
    picture(ctx, session);
    return { success: true };
  });

  router.post('/api/browser-tab/sessions/:id/click-at', (ctx) => {
    const state = picture(ctx, find(ctx));
    state.click = { x: Math.round(Number(ctx.body.x) || 0), y: Math.round(Number(ctx.body.y) || 0) };
    return { success: true };
  });

  router.post('/api/browser-tab/sessions/:id/scroll', (ctx) => {
    picture(ctx, find(ctx));
    return { success: true };
  });

  router.post('/api/browser-tab/sessions/:id/keyboard', (ctx) => {
    const state = picture(ctx, find(ctx));
    if (typeof ctx.body.text === 'string') state.textChars += [...ctx.body.text].length;
    return { success: true };
  });

  router.delete('/api/browser-tab/sessions/:id', (ctx) => {
    find(ctx);
    ctx.store('browserTab').sessions.delete(ctx.params.id);
    return { success: true };
  });
}
