// The user's dashboard layout and the business modules' widget files.
import { invalid, notFound } from '../http.mjs';
import { Reply } from '../router.mjs';

export function register({ router }) {
  const saved = (ctx) => ctx.store('dashboard').byUser;

  router.get('/api/dashboard/preferences', (ctx) => {
    const prefs = saved(ctx).get(ctx.user.id);
    return prefs ? structuredClone(prefs) : { widgets: [], skin: 'default' };
  });

  router.post('/api/dashboard/preferences', (ctx) => {
    const { widgets, skin = 'default' } = ctx.body ?? {};
    if (!Array.isArray(widgets) || widgets.some((w) => !w || typeof w !== 'object' || typeof w.id !== 'string')) {
      throw invalid({ widgets: ['The widgets must be a list of widgets with ids.'] });
    }
    if (typeof skin !== 'string') throw invalid({ skin: ['The skin must be a string.'] });
    const prefs = { widgets: structuredClone(widgets), skin };
    saved(ctx).set(ctx.user.id, prefs);
    return structuredClone(prefs);
  });

  router.get('/api/client/extensions/:module/file/:file', (ctx) => {
    const text = ctx.store('widgets').files.get(ctx.params.module)?.get(ctx.params.file);
    if (text === undefined) throw notFound('No such file.');
    return Reply.bytes(200, text, 'text/javascript; charset=utf-8');
  });
}
