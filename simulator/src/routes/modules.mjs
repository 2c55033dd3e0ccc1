// Installed modules and their library, module data the explorer lists, the
// WhatsApp channel members, to-do list items and the
// search-filter schemas.
import { ApiError, invalid, notFound } from '../http.mjs';
import { metaPage } from '../paging.mjs';
import { browseList, catalogueRecord } from '../fixtures/extension-library.mjs';

const PHONE = /^\+\d{7,15}$/;
export const INSTALL_CODE = 'ABCD-EFGH-JKLM-NPQR';
const CODE_EXTENSION = 'ext_haulmesh';

export function register({ router }) {
  router.get('/api/installed-extensions', (ctx) => ({ data: structuredClone(ctx.store('modules').installed) }));
  // The store reads the workspace's module library whole; the browse view pages the wider catalogue.
  router.get('/api/extensions-library', (ctx) => {
    const modules = ctx.store('modules');
    // The whole library unless a page or a filter is asked for.
    if (!ctx.query.has('page') && !ctx.query.has('filter')) return { data: structuredClone(modules.library) };
    const ids = modules.installed.map((m) => m.extension_id);
    return metaPage(browseList(modules.library, ids, ctx.query), ctx.query, { perPage: 30 });
  });

  router.post('/api/installed-extensions', (ctx) => {
    const modules = ctx.store('modules');
    const id = ctx.body.extension_id;
    if (!modules.library.some((l) => l.id === id) && !catalogueRecord(id)) throw invalid({ extension_id: ['The extension is unknown.'] });
    if (modules.installed.some((m) => m.extension_id === id)) throw invalid({ extension_id: ['The extension is installed already.'] });
    const record = { extension_id: id, installed_at: new Date().toISOString() };
    modules.installed.push(record);
    return { data: record };
  });

  router.delete('/api/installed-extensions/:id', (ctx) => {
    const modules = ctx.store('modules');
    const at = modules.installed.findIndex((m) => m.extension_id === ctx.params.id);
    if (at === -1) throw new ApiError(404, { error: { message: 'The extension is not installed.' } });
    if ((modules.library.find((l) => l.id === ctx.params.id) ?? catalogueRecord(ctx.params.id))?.is_mandatory) {
      throw new ApiError(422, { error: { message: 'This extension cannot be removed.' } });
    }
    modules.installed.splice(at, 1);
    return { data: { removed: ctx.params.id } };
  });

  // One developer code, for the library's "Install from Code".
  router.post('/api/installed-extensions/validate-code', (ctx) => {
    if (ctx.body?.code !== INSTALL_CODE) throw new ApiError(422, { message: 'Invalid or expired install code.' });
    return { data: { extension_name: 'Haulmesh', label: 'Haulmesh 1.0 by Haulmesh Ltd' } };
  });
  router.post('/api/installed-extensions/by-code', (ctx) => {
    if (ctx.body?.code !== INSTALL_CODE) throw new ApiError(422, { error: { message: 'Invalid or expired install code.' } });
    const modules = ctx.store('modules');
    if (!modules.installed.some((m) => m.extension_id === CODE_EXTENSION)) {
      modules.installed.push({ extension_id: CODE_EXTENSION, installed_at: new Date().toISOString() });
    }
    return { data: { extension_id: CODE_EXTENSION } };
  });

  router.get('/api/installed-extensions/:id/data/:table', (ctx) => {
    const modules = ctx.store('modules');
    if (!modules.installed.some((m) => m.extension_id === ctx.params.id)) throw notFound('No such module.');
    const rows = ctx.params.id === 'ext_demo' && ctx.params.table === 'demo_items' ? ctx.store('records').demoRecords : null;
    if (!rows) throw notFound('No such table.');
    return { data: structuredClone(rows) };
  });

  router.post('/api/installed-extensions/ext_whatsapp/channel/members', (ctx) => {
    const { user_id: userId, phone_number: phone, send_welcome: welcome } = ctx.body;
    const person = ctx.workspace.users.find((u) => u.id === Number(userId));
    if (!person) throw invalid({ user_id: ['The user is unknown.'] });
    if (typeof phone !== 'string' || !PHONE.test(phone)) throw invalid({ phone_number: ['The phone number is invalid.'] });
    const records = ctx.store('records');
    const member = {
      id: `wa-${records.whatsappMembers.length + 1}`,
      display_name: person.name,
      phone_number: phone,
      send_welcome: welcome !== false,
    };
    records.whatsappMembers.push(member);
    return { data: member };
  });

  router.get('/api/tenant-config/search-filters', (ctx) => ({ data: structuredClone(ctx.store('modules').searchFilters) }));
}

export function control({ router, ControlError, object, workspace }) {
  // A test installs modules the library does not offer (the MCP gateway, travel):
  // only their ids matter to the page.
  router.post('/control/workspaces/:workspace/installed-extensions', (ctx) => {
    const { ids } = object(ctx.body);
    if (!Array.isArray(ids) || ids.some((id) => typeof id !== 'string' || !/^ext_[a-z0-9_]+$/.test(id))) {
      throw new ControlError('ids must be a list of extension ids');
    }
    const modules = workspace(ctx.params.workspace).store.modules;
    for (const id of ids) {
      if (!modules.installed.some((m) => m.extension_id === id))
        modules.installed.push({ extension_id: id, installed_at: new Date().toISOString() });
    }
    return { installed: modules.installed.map((m) => m.extension_id) };
  });
}
