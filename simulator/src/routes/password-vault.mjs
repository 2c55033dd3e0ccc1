// The password vault's entries as pickers list them: what an entry is, never
// its secret.
export function register({ router }) {
  router.get('/api/password-vault/entries', (ctx) => {
    const limit = Math.min(Math.max(Number(ctx.query.get('limit')) || 25, 1), 500);
    const entries = ctx.store('passwordVault').entries.slice(0, limit);
    return { data: entries.map(({ id, label, hostname, record_type }) => ({ id, label, hostname, record_type })) };
  });
}
