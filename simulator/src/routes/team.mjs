// The team and its permission groups. Administrators manage both; the master
// user's row is nobody's to change, super-administrators only the master
// user's, and no one removes themselves or withdraws their own access. A
// group change reaches its members at once on their user channels.
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';

const text = (v) => (typeof v === 'string' ? v.trim() : '');
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function admin(ctx) {
  if (!ctx.user.is_admin) throw forbidden();
}

const roleOf = (u) => (u.is_master_user ? 'owner' : u.is_super_admin ? 'super_admin' : (u.role ?? 'member'));

function members(ctx) {
  const team = ctx.store('team');
  const seated = ctx.workspace.users.map((u) => ({
    id: u.id,
    name: u.name,
    email: u.email,
    role: roleOf(u),
    is_super_admin: u.is_super_admin === true,
    permission_group_id: team.members[u.id]?.permission_group_id ?? null,
    has_platform_access: team.members[u.id]?.has_platform_access !== false,
    has_god_mode: u.has_god_mode === true,
    is_master_user: u.is_master_user === true,
    // What the team list shows beside the settings fields.
    phone: u.phone ?? null,
    mobile: u.mobile ?? null,
    avatar: u.avatar ?? null,
    created_at: u.created_at ?? '2025-01-05T09:00:00Z',
  }));
  const groupName = (m) => team.groups.find((g) => g.id === m.permission_group_id)?.name ?? null;
  return [...seated, ...team.invited].map((m) => ({ ...m, permission_group_name: groupName(m) }));
}

function memberOf(ctx) {
  const found = members(ctx).find((m) => String(m.id) === ctx.params.id);
  if (!found) throw notFound('No such team member.');
  if (found.is_master_user) throw forbidden('The owner cannot be changed here.');
  if (found.is_super_admin && !ctx.user.is_master_user) throw forbidden('Only the owner changes a super administrator.');
  return found;
}

function groupFields(ctx) {
  const body = ctx.body ?? {};
  const name = text(body.name);
  if (!name) throw invalid({ name: ['The name field is required.'] });
  const team = ctx.store('team');
  const known = new Set(team.catalogue.flatMap((g) => g.permissions.map((p) => p.key)));
  const components = new Set(team.components.map((c) => c.key));
  const permissions = Array.isArray(body.permissions) ? body.permissions : [];
  const access = Array.isArray(body.component_access) ? body.component_access : [];
  if (!permissions.every((k) => known.has(k))) throw invalid({ permissions: ['An unknown permission was chosen.'] });
  if (!access.every((k) => components.has(k))) throw invalid({ component_access: ['An unknown component was chosen.'] });
  return { name, description: text(body.description), permissions: [...new Set(permissions)], component_access: [...new Set(access)] };
}

const describeGroup = (ctx, g) => ({
  ...structuredClone(g),
  users_count: Object.values(ctx.store('team').members).filter((m) => m.permission_group_id === g.id).length,
});

export function register({ router }) {
  // Members of the group get its rights, as the server applies them, and hear of it.
  const broadcast = (ctx, group) => {
    const team = ctx.store('team');
    for (const user of ctx.workspace.users) {
      if (team.members[user.id]?.permission_group_id !== group.id) continue;
      user.permissions = [...group.permissions];
      user.component_access = [...group.component_access];
      ctx.sim.broadcast(ctx.workspace, `private-tenant.${ctx.tenant.tenancy_db_name}.user.${user.id}`, 'permissions.updated', {
        permissions: user.permissions,
        component_access: user.component_access,
      });
    }
  };

  router.get('/api/team', (ctx) => ({ data: members(ctx) }));
  router.post('/api/team/invite', (ctx) => {
    admin(ctx);
    const body = ctx.body ?? {};
    const name = text(body.name);
    const email = text(body.email).toLowerCase();
    if (!name || !EMAIL.test(email)) throw new ApiError(422, { error: { message: 'A name and a valid e-mail address are needed.' } });
    if (members(ctx).some((m) => m.email === email)) throw new ApiError(422, { error: { message: 'This person is already on the team.' } });
    const superAdmin = body.is_super_admin === true;
    if (superAdmin && !ctx.user.is_master_user) throw forbidden('Only the owner makes super administrators.');
    const team = ctx.store('team');
    team.invited.push({
      id: team.nextId++,
      name,
      email,
      role: superAdmin ? 'super_admin' : 'member',
      is_super_admin: superAdmin,
      permission_group_id: superAdmin ? null : (body.permission_group_id ?? null),
      has_platform_access: true,
      has_god_mode: false,
      is_master_user: false,
    });
    return { success: true };
  });
  router.put('/api/team/:id', (ctx) => {
    admin(ctx);
    const found = memberOf(ctx);
    const team = ctx.store('team');
    const groupId = ctx.body?.permission_group_id ?? null;
    if (groupId !== null && !team.groups.some((g) => g.id === groupId))
      throw invalid({ permission_group_id: ['The selected group is invalid.'] });
    const superAdmin = ctx.body?.is_super_admin === true;
    if (superAdmin !== found.is_super_admin && !ctx.user.is_master_user) throw forbidden('Only the owner makes super administrators.');
    const seated = ctx.workspace.users.find((u) => u.id === found.id);
    if (seated) {
      seated.is_super_admin = superAdmin;
      team.members[found.id] = { ...team.members[found.id], permission_group_id: superAdmin ? null : groupId };
    } else {
      Object.assign(
        team.invited.find((m) => m.id === found.id),
        { is_super_admin: superAdmin, permission_group_id: superAdmin ? null : groupId },
      );
    }
    return { success: true };
  });
  router.patch('/api/team/:id/platform-access', (ctx) => {
    admin(ctx);
    const found = memberOf(ctx);
    if (found.id === ctx.user.id) throw forbidden('You cannot withdraw your own access.');
    if (typeof ctx.body?.has_access !== 'boolean') throw invalid({ has_access: ['Must be true or false.'] });
    const team = ctx.store('team');
    if (team.members[found.id]) team.members[found.id].has_platform_access = ctx.body.has_access;
    else team.invited.find((m) => m.id === found.id).has_platform_access = ctx.body.has_access;
    return { success: true };
  });
  router.delete('/api/team/:id', (ctx) => {
    admin(ctx);
    const found = memberOf(ctx);
    if (found.id === ctx.user.id) throw forbidden('You cannot remove yourself.');
    const team = ctx.store('team');
    const invitedBefore = team.invited.length;
    team.invited = team.invited.filter((m) => m.id !== found.id);
    if (team.invited.length === invitedBefore) team.members[found.id] = { ...team.members[found.id], removed: true };
    return { success: true };
  });

  router.get('/api/permission-groups', (ctx) => ({ data: ctx.store('team').groups.map((g) => describeGroup(ctx, g)) }));
  router.post('/api/permission-groups', (ctx) => {
    admin(ctx);
    const team = ctx.store('team');
    const group = { id: team.nextId++, is_system: false, ...groupFields(ctx) };
    team.groups.push(group);
    return { data: describeGroup(ctx, group) };
  });
  router.put('/api/permission-groups/:id', (ctx) => {
    admin(ctx);
    const group = ctx.store('team').groups.find((g) => String(g.id) === ctx.params.id);
    if (!group) throw notFound('No such group.');
    Object.assign(group, groupFields(ctx));
    broadcast(ctx, group);
    return { data: describeGroup(ctx, group) };
  });
  router.delete('/api/permission-groups/:id', (ctx) => {
    admin(ctx);
    const team = ctx.store('team');
    const group = team.groups.find((g) => String(g.id) === ctx.params.id);
    if (!group) throw notFound('No such group.');
    if (group.is_system) throw forbidden('A system group cannot be deleted.');
    team.groups = team.groups.filter((g) => g !== group);
    return { success: true };
  });
  router.get('/api/permissions', (ctx) => ({ data: structuredClone(ctx.store('team').catalogue) }));
  router.get('/api/permissions/components', (ctx) => ({ data: structuredClone(ctx.store('team').components) }));
}

// A big catalogue for the group editor's benchmark: `permissions` in `groups`
// catalogue groups, and `components` component keys over a few sources.
export function control({ seeder }) {
  seeder('permissionCatalogue', (ws, spec) => {
    const groups = Number(spec?.groups) || 40;
    const permissions = Number(spec?.permissions) || 2000;
    const components = Number(spec?.components) || 300;
    const per = Math.ceil(permissions / groups);
    const team = ws.store.team;
    team.catalogue = Array.from({ length: groups }, (_, g) => ({
      group: `area_${g}`,
      label: `Area ${g}`,
      permissions: Array.from({ length: Math.min(per, permissions - g * per) }, (_, p) => ({
        key: `area_${g}.action_${p}`,
        label: `Action ${p} of area ${g}`,
        method: ['GET', 'POST', 'PUT', 'DELETE'][p % 4],
      })),
    }));
    team.components = Array.from({ length: components }, (_, c) => ({
      key: `component.bench_${c}`,
      label: `Panel ${c}`,
      source: c % 5 === 0 ? null : `Module ${c % 7}`,
    }));
    return { permissions: team.catalogue.reduce((n, g) => n + g.permissions.length, 0), components: team.components.length };
  });
}
