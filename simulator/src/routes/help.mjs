// Welcome checklist, module read-mes, guided help and referrals.
import { ApiError, invalid, notFound } from '../http.mjs';

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const PHONE = /^\+?[0-9 ()-]{6,20}$/;

export function register({ router }) {
  const help = (ctx) => ctx.store('help');

  router.get('/api/welcome/status', (ctx) => structuredClone(help(ctx).welcome));
  router.post('/api/welcome/dismiss', (ctx) => {
    help(ctx).welcome.user_dismissed = true;
    return {};
  });

  router.get('/api/installed-extensions/:id/readme', (ctx) => {
    const content = help(ctx).readmes.get(ctx.params.id);
    if (content === undefined) throw notFound('No read-me for this module.');
    return { data: { content } };
  });

  router.get('/api/help-buddy/state', (ctx) => {
    const { walkthroughs, show, dismissed } = help(ctx).buddy;
    return { walkthroughs: structuredClone(walkthroughs), show: show && !dismissed.has(ctx.user.id) };
  });
  router.post('/api/help-buddy/dismiss', (ctx) => {
    const mode = ctx.body?.mode;
    if (mode !== 'next_login' && mode !== 'never') throw invalid({ mode: ['The mode must be next_login or never.'] });
    help(ctx).buddy.dismissed.set(ctx.user.id, mode);
    return {};
  });
  router.get('/api/help-buddy/walkthrough/:id', (ctx) => {
    const script = help(ctx).buddy.scripts.get(ctx.params.id);
    if (script === undefined) throw notFound('No such walkthrough.');
    return { script };
  });
  router.post('/api/help-buddy/narrate', (ctx) => {
    const { stop_title: title, stop_text: text } = ctx.body ?? {};
    if (typeof title !== 'string') throw invalid({ stop_title: ['The stop title is required.'] });
    return { narration: `${title}. ${text ?? ''}`.trim() };
  });
  router.post('/api/help-buddy/chat', (ctx) => {
    const message = ctx.body?.message;
    if (typeof message !== 'string' || message.trim() === '') throw invalid({ message: ['The message is required.'] });
    if (/out of credit/i.test(message)) throw new ApiError(402, { message: 'Out of credit.', code: 'OUT_OF_CREDIT' });
    const actions = /settings/i.test(message) ? [{ type: 'open_core_section', section: 'settings' }] : [];
    return { reply: `You asked: ${message.trim()}`, actions };
  });

  const referralOf = (ctx) => help(ctx).referral.get(ctx.user.id);
  router.get('/api/refer-earn', (ctx) => ({ data: structuredClone(referralOf(ctx)) }));
  router.post('/api/refer-earn/terms', (ctx) => {
    referralOf(ctx).terms_accepted = true;
    return { data: structuredClone(referralOf(ctx)) };
  });
  router.post('/api/refer-earn/invite', (ctx) => {
    const state = referralOf(ctx);
    if (!state.terms_accepted) throw new ApiError(422, { message: 'Accept the terms first.', error: 'terms_not_accepted' });
    const emails = Array.isArray(ctx.body?.emails) ? ctx.body.emails : [];
    const phones = Array.isArray(ctx.body?.phones) ? ctx.body.phones : [];
    const members = new Set(ctx.workspace.users.map((u) => u.email));
    const results = [
      ...emails.map((to) => {
        if (to === ctx.user.email) return { to, ok: false, error: 'self' };
        if (members.has(to)) return { to, ok: false, error: 'already_member' };
        return EMAIL.test(to) ? { to, ok: true } : { to, ok: false, error: 'invalid' };
      }),
      ...phones.map((to) => (PHONE.test(to) ? { to, ok: false, error: 'sms_not_configured' } : { to, ok: false, error: 'invalid' })),
    ];
    state.summary.invited += results.filter((r) => r.ok).length;
    return { results, summary: { ...state.summary } };
  });
}
