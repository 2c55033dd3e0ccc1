// Group accounts as their own list: paged and sorted by name, contact count or
// created date. The record tab's routes come with the group-account view.
import { metaPage, sortRows } from '../paging.mjs';

/** The account as the list answers it, filled in from what the index seed holds. */
function listRow(account, links) {
  account.name ??= account.display_name;
  account.created_at ??= '2025-01-20T09:00:00Z';
  const contacts = links.filter((l) => l.kind === 'group_account_contact' && l.target === String(account.id));
  return {
    id: account.id,
    name: account.name,
    display_name: account.name,
    description: account.description ?? '',
    is_active: account.is_active !== false,
    contacts_count: new Set(contacts.map((l) => l.contact_id)).size,
    created_at: account.created_at,
  };
}

export function register({ router }) {
  router.get('/api/group-accounts', (ctx) => {
    const records = ctx.store('records');
    let rows = records.groupAccounts.map((a) => listRow(a, records.links ?? []));
    if (ctx.query.get('sort')) rows = sortRows(rows, ctx.query.get('sort'), ['name', 'contacts_count', 'created_at']);
    return metaPage(rows, ctx.query, { perPage: 20 });
  });
}
