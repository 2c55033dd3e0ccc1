// Contact merge conflicts: read one, store the chosen values, execute (which
// deletes the source contact) or cancel. Only a pending conflict changes.
import { ApiError, forbidden, invalid } from '../http.mjs';

const CHOICES = ['use_source', 'use_target'];

const failure = (status, message) => new ApiError(status, { message, error: message });
const allowed = (user) => user.has_god_mode || user.component_access.includes('component.merge_conflicts');

export function register({ router }) {
  const conflictOf = (ctx) => {
    if (!allowed(ctx.user)) throw forbidden();
    const found = ctx.store('agents').mergeConflicts.get(ctx.params.id);
    if (!found) throw failure(404, 'Merge conflict not found.');
    return found;
  };
  const pending = (found) => {
    if (found.status !== 'pending') throw failure(400, `This merge conflict has already been ${found.status}.`);
    return found;
  };
  const checkResolutions = (found, resolutions) => {
    if (resolutions === undefined) return undefined;
    if (!resolutions || typeof resolutions !== 'object' || Array.isArray(resolutions))
      throw invalid({ resolutions: ['The resolutions must be an object.'] });
    const fields = new Set(found.conflicts.map((c) => c.field));
    for (const [field, choice] of Object.entries(resolutions)) {
      if (!fields.has(field)) throw invalid({ resolutions: [`No conflict on ${field}.`] });
      if (!CHOICES.includes(choice)) throw invalid({ resolutions: [`The choice for ${field} must be use_source or use_target.`] });
    }
    return Object.fromEntries(Object.entries(resolutions));
  };

  router.get('/api/merge-conflicts/:id', (ctx) => ({ data: structuredClone(conflictOf(ctx)) }));

  router.put('/api/merge-conflicts/:id', (ctx) => {
    const found = pending(conflictOf(ctx));
    found.resolutions = checkResolutions(found, ctx.body.resolutions) ?? {};
    return { data: structuredClone(found) };
  });

  router.post('/api/merge-conflicts/:id/execute', (ctx) => {
    const found = pending(conflictOf(ctx));
    const resolutions = checkResolutions(found, ctx.body?.resolutions);
    if (resolutions) found.resolutions = resolutions;
    found.status = 'resolved';
    return { success: true, merged_contact_id: found.target.id, deleted_contact_id: found.source.id };
  });

  router.post('/api/merge-conflicts/:id/cancel', (ctx) => {
    const found = pending(conflictOf(ctx));
    found.status = 'cancelled';
    return { success: true };
  });
}
