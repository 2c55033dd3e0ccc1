// Channel names and who may join a private channel. A user joins their own
// user channel and their tenant's channels, nothing else. Areas add rules for
// their own per-record channels with `allow`.
import { createHmac } from 'node:crypto';
import { safeEqual } from '../world.mjs';

export const dashed = (text) => String(text).replaceAll('.', '--');

/** The tenant part of channel names: `tenancy_db_name`, else the id, dots as "--". */
export const tenantKey = (tenant) => dashed(tenant.tenancy_db_name ?? tenant.id);

export const userChannel = (tenant, userId) => `tenant.${tenantKey(tenant)}.user.${userId}`;

export const isPrivate = (wireName) => wireName.startsWith('private-') || wireName.startsWith('presence-');

// Pusher's own limits on channel names.
export const isValidChannelName = (name) =>
  typeof name === 'string' && name.length > 0 && name.length <= 200 && /^[A-Za-z0-9_\-=@,.;]+$/.test(name);

export function signChannel(app, socketId, wireName) {
  const digest = createHmac('sha256', app.secret).update(`${socketId}:${wireName}`).digest('hex');
  return `${app.key}:${digest}`;
}

export function verifyChannelSignature(app, socketId, wireName, auth) {
  return typeof auth === 'string' && safeEqual(auth, signChannel(app, socketId, wireName));
}

// Socket ids as Pusher writes them: two integers joined by a dot.
export const isValidSocketId = (id) => typeof id === 'string' && /^\d+\.\d+$/.test(id);

// A rule looks at a channel name without its "private-" prefix and answers
// 'allow', 'deny' or null (no opinion). The first answer decides; no answer denies.
function coreRules() {
  const userPrefix = /^tenant\.(.+)\.user\.(\d+)(?:\..+)?$/;
  return [
    (name, { tenant, user }) => {
      const m = userPrefix.exec(name);
      if (!m || m[1] !== tenantKey(tenant)) return null;
      return Number(m[2]) === user.id ? 'allow' : 'deny';
    },
    (name, { tenant }) => {
      const key = tenantKey(tenant);
      const id = dashed(tenant.id);
      const own =
        name === `tenant.${key}` ||
        name.startsWith(`tenant.${key}.`) ||
        name === `tenant.${id}` ||
        name === `credit-balance.${id}` ||
        name === `tenant-support.${key}`;
      return own ? 'allow' : null;
    },
  ];
}

export class ChannelRules {
  #rules = coreRules();

  /** Adds a rule after the core ones; see coreRules for its shape. */
  allow(rule) {
    this.#rules.push(rule);
  }

  /** Whether this user may join the private channel `wireName` ("private-…"). */
  mayJoin(wireName, who) {
    if (!wireName.startsWith('private-')) return false;
    const name = wireName.slice('private-'.length);
    for (const rule of this.#rules) {
      const verdict = rule(name, who);
      if (verdict) return verdict === 'allow';
    }
    return false;
  }
}
