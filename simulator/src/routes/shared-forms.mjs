// Server calls of the shared form helpers: the authenticator step-up before a
// sensitive action, and the nationalities list.
import { randomBytes } from 'node:crypto';
import { ApiError } from '../http.mjs';
import { safeEqual } from '../world.mjs';
import { rememberStepUp } from './tasks.mjs';

const NATIONALITIES = [
  { code: 'gb', name: 'United Kingdom' },
  { code: 'DE', name: 'Germany' },
  { code: 'FR', name: 'France' },
  { code: 'ie', name: 'Ireland' },
  { code: 'US', name: 'United States' },
  { code: 'ES', name: 'Spain' },
  { code: 'NL' },
  { code: '', name: 'Nowhere' },
];

export function register({ router }) {
  router.post('/api/user/security/step-up', (ctx) => {
    const code = typeof ctx.body?.code === 'string' ? ctx.body.code.trim() : '';
    if (!/^\d{6,8}$/.test(code)) throw new ApiError(422, { message: 'Please enter a 6-digit code' });
    if (!safeEqual(code, ctx.user.authenticatorCode)) throw new ApiError(422, { message: 'The code is not valid.' });
    const token = randomBytes(24).toString('base64url');
    rememberStepUp(ctx.user, token);
    return { step_up_token: token };
  });

  router.get('/api/client/countries', () => ({ countries: structuredClone(NATIONALITIES) }));
}
