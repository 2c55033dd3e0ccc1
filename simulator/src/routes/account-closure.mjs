// Closing the workspace account: the schedule of its deletion, and the terms
// document the request dialog shows, served at a plain address of its own
// (the request log tells whether credentials came along).
import { ApiError, forbidden } from '../http.mjs';
import { AUTH } from '../router.mjs';

const PHRASE = 'delete my account';
const GRACE_DAYS = 30;

const answer = (ctx) => ({
  data: structuredClone(ctx.store('closure').schedule),
  terms_url: `${ctx.workspace.origin}/legal/account-terms.json`,
});

export function register({ router }) {
  router.get('/api/account/end-schedule', answer);

  router.post('/api/account/end-schedule', (ctx) => {
    if (!ctx.user.is_admin) throw forbidden();
    const typed = typeof ctx.body?.confirmation === 'string' ? ctx.body.confirmation.trim().toLowerCase() : '';
    if (typed !== PHRASE) throw new ApiError(422, { error: { message: 'The confirmation phrase does not match.' } });
    const now = new Date();
    ctx.store('closure').schedule = {
      requested_at: now.toISOString(),
      scheduled_for: new Date(now.getTime() + GRACE_DAYS * 86_400_000).toISOString(),
      requested_by: ctx.user.id,
    };
    return answer(ctx);
  });

  router.delete('/api/account/end-schedule', (ctx) => {
    if (!ctx.user.is_admin) throw forbidden();
    ctx.store('closure').schedule = null;
    return answer(ctx);
  });

  router.get('/legal/account-terms.json', (ctx) => structuredClone(ctx.store('closure').terms), { auth: AUTH.NONE });
}
