// The tab list of the signed-in frame: GET /api/tabs gives the user's saved
// list; POST /api/tabs/sync replaces it with the posted list, which is the
// whole set. Entries without a known id get one. Tab data is the page's own
// and is refused, so a client that leaks it shows up.
import { invalid } from '../http.mjs';

const FIELDS = ['type', 'resource_id', 'order', 'is_active', 'is_preview', 'state'];

function validTabs(body) {
  const tabs = body?.tabs;
  if (!Array.isArray(tabs)) throw invalid({ tabs: ['The tabs field must be a list.'] });
  tabs.forEach((tab, i) => {
    if (!tab || typeof tab !== 'object') throw invalid({ [`tabs.${i}`]: ['Each tab must be an object.'] });
    if (typeof tab.type !== 'string' || tab.type === '') throw invalid({ [`tabs.${i}.type`]: ['The type is required.'] });
    if (typeof tab.resource_id !== 'string') throw invalid({ [`tabs.${i}.resource_id`]: ['The resource id must be a string.'] });
    if ('data' in tab) throw invalid({ [`tabs.${i}.data`]: ['Tab data is not stored.'] });
  });
  return tabs;
}

export function register({ router }) {
  router.get('/api/tabs', (ctx) => ({ data: structuredClone(ctx.store('tabs').lists.get(ctx.user.id) ?? []) }));

  router.post('/api/tabs/sync', (ctx) => {
    const store = ctx.store('tabs');
    const before = store.lists.get(ctx.user.id) ?? [];
    const known = new Set(before.map((t) => t.id));
    const saved = validTabs(ctx.body).map((tab) => {
      const record = Object.fromEntries(FIELDS.map((f) => [f, tab[f] ?? null]));
      record.id = known.has(tab.id) ? tab.id : store.nextId++;
      record.is_active = record.is_active === true;
      record.is_preview = record.is_preview === true;
      return record;
    });
    store.lists.set(ctx.user.id, saved);
    return { tabs: saved.map(({ id, type, resource_id }) => ({ id, type, resource_id })) };
  });

  router.post('/api/agents/cleanup-tab', (ctx) => {
    if (ctx.body?.tab_id === undefined) throw invalid({ tab_id: ['The tab id is required.'] });
    return { ok: true };
  });
}
