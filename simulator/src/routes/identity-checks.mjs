// Identity checks: a contact's people and their results, the senders, the
// quote and the start of checks charged from the credit balance, resends, and
// the identity-checks tab's checks of any party with their locks. The fake
// identity provider makes a one-time link and a QR code (an SVG that carries a
// script, so a page that inserts it as markup would run it); control calls
// submit and complete checks, announced on the check's own channel and on the
// tenant's owner channel.
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';
import { visibleTo } from './contacts.mjs';

const FX_RATE = 0.79;
const LIVE = ['pending', 'processing'];
const FAILURE_REASONS = ['document_not_accepted', 'selfie_quality'];
const VALID_DAYS = 365;

const identityOf = (ws) => ws.store.identityChecks;
const mayCheckAnyParty = (user) => user.has_god_mode || (user.component_access ?? []).includes('component.kyc');
const ownerChannel = (ws) => `private-kyc.owner.tenant.${String(ws.tenant.id).replaceAll('.', '_')}`;
const refused = (code, message, extra = {}) => new ApiError(422, { code, message, ...extra });

function contactOf(ctx) {
  const found = ctx.store('records').contacts.find((c) => String(c.id) === String(ctx.params.id));
  if (!found) throw notFound('No such contact.');
  if (!visibleTo(found, ctx.user)) throw new ApiError(403, { message: 'You do not have access to this contact.' });
  return found;
}

function switchedOn(ctx) {
  if (!identityOf(ctx.workspace).enabled) throw refused('kyc_disabled', 'Identity checks are switched off for this network.');
}

/** The contact itself ("contact") and each named key contact ("key:<n>"). */
function peopleOf(contact) {
  const own = { ref: 'contact', name: contact.display_name || contact.name || '', email: contact.email || null };
  const keys = (contact.key_contacts ?? [])
    .map((k, i) => ({ ref: `key:${i}`, name: String(k.name ?? '').trim(), email: String(k.email ?? '').trim() || null }))
    .filter((k) => k.name !== '');
  return [own, ...keys].map((p) => ({ ...p, can_select: Boolean(p.email) }));
}

const partyRef = (contact, ref) => (ref === 'contact' ? `contact:${contact.id}` : `contact:${contact.id}:${ref}`);

function summaryOf(results) {
  if (results.length === 0) return 'none';
  if (results.some((r) => ['failed', 'expired', 'review'].includes(r.status))) return 'attention';
  if (results.every((r) => r.status === 'verified')) return 'verified';
  return results.some((r) => r.status === 'verified') ? 'partial' : 'none';
}

function identityAnswer(ws, contact) {
  const people = peopleOf(contact);
  const kept = identityOf(ws).results[contact.id] ?? {};
  const results = people.map((p) => kept[p.ref]).filter(Boolean);
  return {
    people,
    identity: { summary: summaryOf(results), people: structuredClone(results) },
    checks_enabled: identityOf(ws).enabled,
  };
}

function refsOf(list, contact, max) {
  if (!Array.isArray(list) || list.some((r) => typeof r !== 'string')) throw invalid({ refs: ['The refs must be a list.'] });
  const refs = [...new Set(list)];
  if (refs.length > max) throw refused('too_many_people', `Choose at most ${max} people per send.`, { max });
  const people = peopleOf(contact);
  const chosen = refs.map((ref) => people.find((p) => p.ref === ref));
  if (chosen.some((p) => !p)) throw invalid({ refs: ['One of the people is unknown.'] });
  if (chosen.some((p) => !p.email)) throw refused('person_without_email', 'Everyone you tick needs an email address.');
  return chosen;
}

function quoteOf(ws, people) {
  const st = identityOf(ws);
  const balance = ws.store.session.creditBalance.balance_usd_cents;
  const total = people.length * st.feeUsdCents;
  const shortfall = Math.max(0, total - balance);
  const local = (cents) => Math.round(cents * FX_RATE) / 100;
  return {
    people: people.map((p) => p.ref),
    chargeable_count: people.length,
    total_cents: total,
    sufficient: shortfall === 0,
    shortfall_cents: shortfall,
    checks_enabled: st.enabled,
    local: {
      fee: local(st.feeUsdCents),
      total: local(total),
      balance: local(balance),
      shortfall: local(shortfall),
      currency: ws.tenant.currency ?? 'GBP',
    },
  };
}

function senderOf(ws, id) {
  const sender = identityOf(ws).senders.find((s) => s.id === id);
  if (!sender) throw refused('unknown_sender', 'That sender is not available to you.');
  return sender;
}

// The QR code as the provider draws it; the script and the handler must never run in a page.
const qrSvg = (checkId) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 4 4" onload="window.__kycQrRan = (window.__kycQrRan || 0) + 1">` +
  `<script>window.__kycQrRan = (window.__kycQrRan || 0) + 1</script>` +
  `<rect width="4" height="4" fill="#fff"/><rect x="1" y="1" width="2" height="2" fill="#000"/>` +
  `<desc>${checkId}</desc></svg>`;

function newCheck(ws, fields) {
  const st = identityOf(ws);
  st.nextId += 1;
  const check = {
    check_id: `kyc-${st.nextId}`,
    status: 'pending',
    created_at: new Date().toISOString(),
    ...fields,
  };
  st.checks.unshift(check);
  return check;
}

const publicCheck = ({ link: _link, contact_id: _c, ref: _r, ...rest }) => structuredClone(rest);

export function register({ router, channels }) {
  channels.allow((name, { workspace }) => {
    const check = /^kyc\.check\.([A-Za-z0-9_-]+)$/.exec(name);
    if (check) return identityOf(workspace).checks.some((c) => c.check_id === check[1]) ? 'allow' : 'deny';
    if (!name.startsWith('kyc.owner.')) return null;
    return `private-${name}` === ownerChannel(workspace) ? 'allow' : 'deny';
  });

  router.get('/api/contacts/:id/identity', (ctx) => {
    const contact = contactOf(ctx);
    if (!identityOf(ctx.workspace).enabled) throw new ApiError(409, { code: 'kyc_disabled', message: 'Identity checks are switched off.' });
    return { data: identityAnswer(ctx.workspace, contact) };
  });

  router.get('/api/contacts/:id/identity/senders', (ctx) => {
    contactOf(ctx);
    return { data: structuredClone(identityOf(ctx.workspace).senders) };
  });

  router.get('/api/contacts/:id/identity/checks/quote', (ctx) => {
    const contact = contactOf(ctx);
    switchedOn(ctx);
    const refs = [...ctx.query.getAll('refs[]'), ...ctx.query.getAll('refs')];
    return { data: quoteOf(ctx.workspace, refsOf(refs, contact, identityOf(ctx.workspace).maxPeople)) };
  });

  router.post('/api/contacts/:id/identity/checks', (ctx) => {
    const contact = contactOf(ctx);
    switchedOn(ctx);
    const st = identityOf(ctx.workspace);
    const people = refsOf(ctx.body.refs, contact, st.maxPeople);
    if (people.length === 0) throw invalid({ refs: ['Choose at least one person.'] });
    const sender = senderOf(ctx.workspace, ctx.body.sender_id);
    const quote = quoteOf(ctx.workspace, people);
    if (!quote.sufficient) throw new ApiError(402, { message: 'Not enough balance.', quote });
    ctx.store('session').creditBalance.balance_usd_cents -= quote.total_cents;
    const now = new Date().toISOString();
    const kept = (st.results[contact.id] ??= {});
    const checks = people.map((p) => {
      // An address at "bounce." cannot take mail: the link is made but not sent.
      const sent = !/@bounce\./i.test(p.email);
      const check = newCheck(ctx.workspace, {
        party_ref: partyRef(contact, p.ref),
        party_display: p.name,
        contact_id: contact.id,
        ref: p.ref,
      });
      kept[p.ref] = {
        ref: p.ref,
        check_id: check.check_id,
        status: 'pending',
        requested_at: now,
        sent_at: sent ? now : null,
        sent_from: sent ? sender.id : null,
        sent_from_address: sent ? sender.email : null,
        send_error: sent ? null : 'mailbox_unavailable',
        verified_at: null,
        expires_at: null,
        reasons: [],
      };
      return { ref: p.ref, name: p.name, email: p.email, delivery: { sent } };
    });
    return { data: { checks } };
  });

  router.post('/api/contacts/:id/identity/checks/resend', (ctx) => {
    const contact = contactOf(ctx);
    switchedOn(ctx);
    const result = identityOf(ctx.workspace).results[contact.id]?.[ctx.body.ref];
    if (!result || !LIVE.includes(result.status)) {
      throw refused('not_resendable', 'There is no live link for this person.');
    }
    const sender = senderOf(ctx.workspace, ctx.body.sender_id);
    Object.assign(result, {
      sent_at: new Date().toISOString(),
      sent_from: sender.id,
      sent_from_address: sender.email,
      send_error: null,
    });
    return { data: { sent: true } };
  });

  // The identity-checks tab's routes are for users with its component.
  const kyc = (method, path, handler) =>
    router[method](`/api/kyc/checks${path}`, (ctx) => {
      if (!mayCheckAnyParty(ctx.user)) throw forbidden();
      return handler(ctx);
    });

  kyc('get', '', (ctx) => {
    const st = identityOf(ctx.workspace);
    return { data: st.checks.map(publicCheck), locked_parties: [...st.locked] };
  });

  kyc('post', '', (ctx) => {
    const st = identityOf(ctx.workspace);
    if (!st.enabled) throw refused('kyc_disabled', 'Identity verification is not enabled.');
    const body = ctx.body;
    const party = typeof body.party_ref === 'string' ? body.party_ref.trim() : '';
    if (!party) throw invalid({ party_ref: ['The party reference is required.'] });
    if (!['standard', 'strict'].includes(body.policy_id)) throw invalid({ policy_id: ['The policy must be standard or strict.'] });
    if (st.locked.includes(party)) throw new ApiError(423, { message: 'This party is locked; unlock it to verify again.' });
    const check = newCheck(ctx.workspace, {
      party_ref: party,
      party_display: typeof body.party_display === 'string' ? body.party_display.trim() : '',
      policy_id: body.policy_id,
    });
    // The one-time link is the provider's; it is answered once and kept nowhere else.
    const link = `${ctx.workspace.origin}/__fake-idcheck/${check.check_id}`;
    return { link, qr_svg: qrSvg(check.check_id), check_id: check.check_id };
  });

  for (const [action, locked] of [
    ['lock', true],
    ['unlock', false],
  ]) {
    kyc('post', `/${action}`, (ctx) => {
      const st = identityOf(ctx.workspace);
      const party = typeof ctx.body.party_ref === 'string' ? ctx.body.party_ref.trim() : '';
      if (!party) throw invalid({ party_ref: ['The party reference is required.'] });
      st.locked = st.locked.filter((p) => p !== party);
      if (locked) st.locked.push(party);
      return { locked };
    });
  }

  kyc('post', '/:id/deliver', (ctx) => {
    const st = identityOf(ctx.workspace);
    const check = st.checks.find((c) => c.check_id === ctx.params.id);
    if (!check) throw notFound('No such check.');
    const { channel, to } = ctx.body;
    if (!['email', 'sms'].includes(channel)) throw invalid({ channel: ['The channel must be email or sms.'] });
    const address = typeof to === 'string' ? to.trim() : '';
    const fits = channel === 'email' ? /^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(address) : /^\+?[0-9 ]{6,16}$/.test(address);
    if (!fits) throw invalid({ to: [channel === 'email' ? 'The e-mail address is invalid.' : 'The phone number is invalid.'] });
    (check.deliveries ??= []).push({ channel, to: address });
    return { sent: true };
  });
}

export function control({ router, ControlError, object, workspace, realtime }) {
  const broadcast = (ws, channel, event, data) => realtime.broadcast({ channel, event, data, workspace: ws.slug });

  router.put('/control/workspaces/:workspace/identity-checks', (ctx) => {
    const st = identityOf(workspace(ctx.params.workspace));
    const { enabled, fee_usd_cents: fee } = object(ctx.body);
    if (enabled !== undefined && typeof enabled !== 'boolean') throw new ControlError('enabled must be true or false');
    if (fee !== undefined && (!Number.isInteger(fee) || fee < 0)) throw new ControlError('fee_usd_cents must be a whole number');
    if (enabled !== undefined) st.enabled = enabled;
    if (fee !== undefined) st.feeUsdCents = fee;
    return { enabled: st.enabled, fee_usd_cents: st.feeUsdCents };
  });

  router.get('/control/workspaces/:workspace/identity-checks', (ctx) => {
    const st = identityOf(workspace(ctx.params.workspace));
    return { checks: structuredClone(st.checks), locked: [...st.locked] };
  });

  // The provider's step of a check: "submitted", or completed as "verified" or "failed".
  // A completed check can be completed again, as a repeated provider callback would.
  router.post('/control/workspaces/:workspace/identity-checks/:id/:step', (ctx) => {
    const ws = workspace(ctx.params.workspace);
    const st = identityOf(ws);
    const check = st.checks.find((c) => c.check_id === ctx.params.id);
    if (!check) throw new ControlError(`no check ${ctx.params.id}`);
    const step = ctx.params.step;
    if (!['submitted', 'verified', 'failed'].includes(step)) throw new ControlError('step must be submitted, verified or failed');
    const now = new Date();
    const status = step === 'submitted' ? 'processing' : step;
    check.status = status;
    const result = check.contact_id === undefined ? null : st.results[check.contact_id]?.[check.ref];
    if (result) {
      result.status = status;
      if (step === 'verified') {
        result.verified_at = now.toISOString();
        result.expires_at = new Date(now.getTime() + VALID_DAYS * 86_400_000).toISOString();
      }
      if (step === 'failed') result.reasons = [...FAILURE_REASONS];
    }
    const payload = { check_id: check.check_id, party_ref: check.party_ref, status };
    const channel = `private-kyc.check.${check.check_id}`;
    if (step === 'submitted') return { delivered: broadcast(ws, channel, 'KycCheckSubmitted', payload) };
    return {
      delivered: broadcast(ws, channel, 'KycCheckCompleted', payload) + broadcast(ws, ownerChannel(ws), 'KycCheckCompleted', payload),
    };
  });
}
