// Reference lists every area reads: the workspace's countries.
import { COUNTRIES } from '../fixtures/countries.mjs';

export function register({ router }) {
  router.get('/api/countries', () => ({ countries: structuredClone(COUNTRIES) }));
}
