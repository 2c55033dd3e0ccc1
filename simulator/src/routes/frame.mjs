// The calls the signed-in frame makes as it opens. They answer empty but
// well-formed data so a first sign-in is quiet; the frame's own area replaces
// them with stateful versions.
import { forbidden } from '../http.mjs';

const VERSION = '0.1.0-simulator';

const hasComponent = (user, key) => user.has_god_mode || user.component_access.includes(key);

function staffOnly(handler) {
  return (ctx) => {
    if (!ctx.user.is_admin) throw forbidden();
    return handler(ctx);
  };
}

function withComponent(key, handler) {
  return (ctx) => {
    if (!hasComponent(ctx.user, key)) throw forbidden();
    return handler(ctx);
  };
}

export function register({ router }) {
  // One module's texts, as the server keeps them for modules whose page files are not loaded.
  router.get('/api/init/extension-lang', () => ({ ext_demo: { title: 'Demo module', items: 'Demo items' } }));
  router.post('/api/welcome/evaluate', () => ({}));
  router.get('/api/version', () => ({ version: VERSION }));

  router.get(
    '/api/support-tickets/unseen-count',
    staffOnly((ctx) => ({ data: { unseen_count: ctx.store('clientPortals')?.unseen_tickets ?? 0 } })),
  );

  const dialer = (handler) => withComponent('component.dialer', handler);
  router.get(
    '/api/ext_dialer/sms/unread-count',
    dialer(() => ({ count: 0 })),
  );
}
