// Human resources: employees, leave, onboarding, reviews, training, time
// tracking, policies and grievances. Each test starts from the seed below
// (it lives with the records, which a reset renews). Leave changes are
// announced as the HR module's live data.
import { forbidden, invalid, notFound } from '../http.mjs';
import { tenantKey } from '../realtime/channels.mjs';
import { createDocument } from './documents.mjs';

const text = (v) => (typeof v === 'string' ? v.trim() : '');
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isDate = (v) => typeof v === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(v);
const dateOrNull = (v) => (isDate(v) ? v : null);
const today = () => new Date().toISOString().slice(0, 10);
const addDays = (date, n) => new Date(Date.parse(`${date}T00:00:00Z`) + n * 86_400_000).toISOString().slice(0, 10);
const escapeHtml = (v) => String(v).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
const numberOrNull = (v) => (v === '' || v == null || !Number.isFinite(Number(v)) ? null : Number(v));

const EMPLOYMENT_TYPES = ['full_time', 'part_time', 'contract', 'intern'];
const CYCLE_TYPES = ['annual', 'quarterly', 'probation', 'ad_hoc'];
const TRAINING_TYPES = ['course', 'workshop', 'certification', 'conference', 'self_study'];
const GRIEVANCE_CATEGORIES = ['workplace', 'harassment', 'discrimination', 'safety', 'compensation', 'management', 'other'];
const SEVERITIES = ['low', 'medium', 'high', 'critical'];
const GRIEVANCE_STATUSES = ['open', 'investigating', 'resolved', 'closed'];

function seed() {
  const year = new Date().getFullYear();
  return {
    nextId: 100,
    employees: [
      {
        id: 1,
        name: 'Ada Staff',
        email: 'ada@acme.test',
        status: 'active',
        requires_login: true,
        user_id: 7,
        data: { job_title: 'Engineer', department: 'Engineering', employment_type: 'full_time' },
      },
      {
        id: 2,
        name: 'Grace Owner',
        email: 'grace@acme.test',
        status: 'active',
        requires_login: true,
        user_id: 12,
        data: { job_title: 'Head of Operations', department: 'Operations', employment_type: 'full_time' },
      },
      {
        id: 3,
        name: 'Bo Intern',
        email: null,
        status: 'active',
        requires_login: false,
        user_id: null,
        data: { job_title: 'Intern', department: null, employment_type: 'intern' },
      },
    ],
    leaveTypes: [
      { id: 1, name: 'Annual leave', days_per_year: 25 },
      { id: 2, name: 'Sick leave', days_per_year: 10 },
    ],
    leave: [
      {
        id: 1,
        employee_id: 1,
        leave_type_id: 1,
        start_date: `${year}-08-03`,
        end_date: `${year}-08-07`,
        reason: 'Summer',
        status: 'pending',
      },
    ],
    templates: [
      {
        id: 1,
        name: 'New starter',
        items: [
          { title: 'Laptop', description: 'Order and set up', assignee_role: 'IT', due_days_offset: 0 },
          { title: 'Meet the team', description: '', assignee_role: 'Manager', due_days_offset: 2 },
        ],
      },
    ],
    onboarding: [],
    cycles: [
      { id: 1, name: 'Annual 2025', type: 'annual', start_date: '2025-01-01', end_date: '2025-12-31', rating_scale: 5, status: 'active' },
      {
        id: 2,
        name: 'Probation Q1',
        type: 'probation',
        start_date: '2026-01-01',
        end_date: '2026-03-31',
        rating_scale: 5,
        status: 'draft',
      },
    ],
    reviews: [],
    training: [
      {
        id: 1,
        employee_id: 1,
        title: 'First aid',
        provider: 'Red Cross',
        type: 'certification',
        start_date: '2026-02-03',
        end_date: '2026-02-04',
        expiry_date: addDays(today(), 30),
        cost: 120,
        skills_gained: ['First aid'],
      },
    ],
    time: [],
    policies: [
      {
        id: 1,
        title: 'Remote work',
        category: 'Workplace',
        content: '<p>Work from anywhere two days a week.</p><p>Tell your manager the day before.</p>',
        status: 'published',
        version: '1.0',
        document_id: null,
        acknowledgements: [],
      },
    ],
    grievances: [
      {
        id: 1,
        employee_id: 3,
        title: 'Desk too small',
        category: 'workplace',
        severity: 'low',
        description: 'The desk by the window is too small.',
        status: 'open',
        assignee_id: null,
        resolution: null,
        timeline: [],
        document_id: null,
      },
    ],
  };
}

export function register({ router }) {
  const hr = (ctx) => (ctx.store('records').hr ??= seed());
  const nextId = (ctx) => ++hr(ctx).nextId;
  const find = (list, id, what) => {
    const found = list.find((r) => String(r.id) === String(id));
    if (!found) throw notFound(`No such ${what}.`);
    return found;
  };
  const adminOnly = (ctx) => {
    if (!ctx.user.is_admin) throw forbidden();
  };
  const required = (body, fields) => {
    const errors = {};
    for (const field of fields) if (!text(body[field])) errors[field] = [`The ${field.replace(/_/g, ' ')} field is required.`];
    if (Object.keys(errors).length > 0) throw invalid(errors);
  };
  const bodyOf = (ctx) => (isObject(ctx.body) ? ctx.body : {});
  const myEmployee = (ctx) => hr(ctx).employees.find((e) => String(e.user_id) === String(ctx.user.id)) ?? null;
  const employeeName = (ctx, id) => hr(ctx).employees.find((e) => String(e.id) === String(id))?.name ?? null;
  const announceLeave = (ctx, table, record, action) =>
    ctx.sim.broadcast(ctx.workspace, `private-tenant.${tenantKey(ctx.workspace.tenant)}.extension.ext_hr`, `.extension.data.${action}`, {
      table,
      record_id: record.id,
      record: structuredClone(record),
      action,
    });

  // Dashboard
  router.get('/api/hr-dashboard', (ctx) => {
    const s = hr(ctx);
    const counts = new Map();
    for (const e of s.employees) {
      const dept = text(e.data?.department) || null;
      counts.set(dept, (counts.get(dept) ?? 0) + 1);
    }
    return {
      data: {
        counts: {
          employees: s.employees.length,
          pending_leave: s.leave.filter((l) => l.status === 'pending').length,
          active_reviews: s.cycles.filter((c) => c.status === 'active').length,
          open_grievances: s.grievances.filter((g) => g.status === 'open' || g.status === 'investigating').length,
        },
        by_department: [...counts].map(([department, count]) => ({ department, count })),
      },
    };
  });

  // Employees
  const employeeOut = (ctx, e) => ({
    ...structuredClone(e),
    leave_pending: hr(ctx).leave.filter((l) => l.employee_id === e.id && l.status === 'pending').length,
  });
  router.get('/api/hr-employees', (ctx) => {
    const q = text(ctx.query.get('search') ?? ctx.query.get('q') ?? '').toLowerCase();
    const rows = hr(ctx).employees.filter((e) => !q || `${e.name} ${e.email ?? ''} ${e.data?.job_title ?? ''}`.toLowerCase().includes(q));
    return { data: rows.map((e) => employeeOut(ctx, e)) };
  });
  router.get('/api/hr-employees/me', (ctx) => {
    const mine = myEmployee(ctx);
    if (!mine) throw notFound('You have no employee record.');
    return { data: employeeOut(ctx, mine) };
  });
  router.post('/api/hr-employees', (ctx) => {
    adminOnly(ctx);
    const body = bodyOf(ctx);
    required(body, ['name']);
    const data = isObject(body.data) ? body.data : {};
    const email = text(body.email) || null;
    if (body.requires_login !== false && !email) throw invalid({ email: ['An e-mail is required for an employee who signs in.'] });
    const employee = {
      id: nextId(ctx),
      name: text(body.name),
      email,
      status: 'active',
      requires_login: body.requires_login !== false,
      user_id: null,
      data: { ...data, employment_type: EMPLOYMENT_TYPES.includes(data.employment_type) ? data.employment_type : 'full_time' },
    };
    hr(ctx).employees.push(employee);
    return { data: employeeOut(ctx, employee) };
  });
  router.get('/api/hr-employees/:id', (ctx) => ({ data: employeeOut(ctx, find(hr(ctx).employees, ctx.params.id, 'employee')) }));
  router.put('/api/hr-employees/:id', (ctx) => {
    adminOnly(ctx);
    const employee = find(hr(ctx).employees, ctx.params.id, 'employee');
    const body = bodyOf(ctx);
    required(body, ['name']);
    Object.assign(employee, {
      name: text(body.name),
      email: text(body.email) || null,
      status: text(body.status) || employee.status,
      data: isObject(body.data) ? structuredClone(body.data) : employee.data,
    });
    return { data: employeeOut(ctx, employee) };
  });
  router.delete('/api/hr-employees/:id', (ctx) => {
    adminOnly(ctx);
    const s = hr(ctx);
    const employee = find(s.employees, ctx.params.id, 'employee');
    s.employees = s.employees.filter((e) => e !== employee);
    return { data: { deleted: true } };
  });
  router.post('/api/hr-employees/:id/invite', (ctx) => {
    adminOnly(ctx);
    const employee = find(hr(ctx).employees, ctx.params.id, 'employee');
    if (!employee.email) throw invalid({ email: ['The employee has no e-mail address.'] });
    return { message: `Invitation sent to ${employee.email}.` };
  });

  // Leave
  router.get('/api/hr-leave-types', (ctx) => ({ data: structuredClone(hr(ctx).leaveTypes) }));
  router.get('/api/hr-leave/balance', (ctx) => {
    const s = hr(ctx);
    const employee = find(s.employees, ctx.query.get('employee_id'), 'employee');
    const year = String(ctx.query.get('year') ?? new Date().getFullYear());
    const days = (l) => Math.round((Date.parse(l.end_date) - Date.parse(l.start_date)) / 86_400_000) + 1;
    return {
      data: s.leaveTypes.map((type) => {
        const used = s.leave
          .filter(
            (l) => l.employee_id === employee.id && l.leave_type_id === type.id && l.status === 'approved' && l.start_date.startsWith(year),
          )
          .reduce((sum, l) => sum + days(l), 0);
        return { leave_type_id: type.id, leave_type: type.name, entitled: type.days_per_year, used, remaining: type.days_per_year - used };
      }),
    };
  });
  const leaveOut = (ctx, l) => ({
    ...structuredClone(l),
    employee: { id: l.employee_id, name: employeeName(ctx, l.employee_id) },
    leave_type: hr(ctx).leaveTypes.find((t) => t.id === l.leave_type_id)?.name ?? null,
  });
  router.get('/api/hr-leave', (ctx) => {
    const status = ctx.query.get('status');
    const employee = ctx.query.get('employee_id');
    const rows = hr(ctx).leave.filter((l) => (!status || l.status === status) && (!employee || String(l.employee_id) === employee));
    return { data: rows.map((l) => leaveOut(ctx, l)) };
  });
  router.post('/api/hr-leave', (ctx) => {
    const s = hr(ctx);
    const body = bodyOf(ctx);
    const errors = {};
    if (!s.employees.some((e) => String(e.id) === String(body.employee_id))) errors.employee_id = ['Choose an employee.'];
    if (!s.leaveTypes.some((t) => String(t.id) === String(body.leave_type_id))) errors.leave_type_id = ['Choose a leave type.'];
    if (!isDate(body.start_date)) errors.start_date = ['The start date is required.'];
    if (!isDate(body.end_date)) errors.end_date = ['The end date is required.'];
    else if (isDate(body.start_date) && body.end_date < body.start_date)
      errors.end_date = ['The end date must not be before the start date.'];
    if (Object.keys(errors).length > 0) throw invalid(errors);
    const request = {
      id: nextId(ctx),
      employee_id: Number(body.employee_id),
      leave_type_id: Number(body.leave_type_id),
      start_date: body.start_date,
      end_date: body.end_date,
      reason: text(body.reason),
      status: 'pending',
    };
    s.leave.push(request);
    announceLeave(ctx, 'ext_hr_leave_requests', request, 'created');
    return { data: leaveOut(ctx, request) };
  });
  for (const [action, status] of [
    ['approve', 'approved'],
    ['deny', 'denied'],
  ]) {
    router.post(`/api/hr-leave/:id/${action}`, (ctx) => {
      adminOnly(ctx);
      const request = find(hr(ctx).leave, ctx.params.id, 'leave request');
      if (request.status !== 'pending') throw invalid({ status: ['Only a pending request can be decided.'] });
      request.status = status;
      announceLeave(ctx, 'ext_hr_leave_requests', request, 'updated');
      return { data: leaveOut(ctx, request) };
    });
  }

  // Onboarding
  router.get('/api/hr-onboarding/templates', (ctx) => ({ data: structuredClone(hr(ctx).templates) }));
  router.post('/api/hr-onboarding/templates', (ctx) => {
    const body = bodyOf(ctx);
    required(body, ['name']);
    const items = (Array.isArray(body.items) ? body.items : []).filter((i) => isObject(i) && text(i.title));
    if (items.length === 0) throw invalid({ items: ['A template needs at least one item with a title.'] });
    const template = {
      id: nextId(ctx),
      name: text(body.name),
      items: items.map((i) => ({
        title: text(i.title),
        description: text(i.description),
        assignee_role: text(i.assignee_role),
        due_days_offset: numberOrNull(i.due_days_offset),
      })),
    };
    hr(ctx).templates.push(template);
    return { data: structuredClone(template) };
  });
  const runOut = (ctx, run) => ({ ...structuredClone(run), employee: { id: run.employee_id, name: employeeName(ctx, run.employee_id) } });
  router.get('/api/hr-onboarding', (ctx) => ({ data: hr(ctx).onboarding.map((r) => runOut(ctx, r)) }));
  router.post('/api/hr-onboarding', (ctx) => {
    const s = hr(ctx);
    const body = bodyOf(ctx);
    const employee = find(s.employees, body.employee_id, 'employee');
    const template = find(s.templates, body.template_id, 'template');
    const start = isDate(body.start_date) ? body.start_date : today();
    const run = {
      id: nextId(ctx),
      employee_id: employee.id,
      template_id: template.id,
      template_name: template.name,
      start_date: start,
      items: template.items.map((i) => ({
        ...i,
        due_date: i.due_days_offset == null ? null : addDays(start, i.due_days_offset),
        done: false,
      })),
    };
    s.onboarding.push(run);
    return { data: runOut(ctx, run) };
  });
  router.post('/api/hr-onboarding/:id/toggle', (ctx) => {
    const run = find(hr(ctx).onboarding, ctx.params.id, 'checklist');
    const index = Number(bodyOf(ctx).item_index);
    if (!Number.isInteger(index) || !run.items[index]) throw invalid({ item_index: ['No such item.'] });
    run.items[index].done = !run.items[index].done;
    return { data: runOut(ctx, run) };
  });

  // Reviews
  router.get('/api/hr-reviews/cycles', (ctx) => ({ data: structuredClone(hr(ctx).cycles) }));
  router.post('/api/hr-reviews/cycles', (ctx) => {
    adminOnly(ctx);
    const body = bodyOf(ctx);
    required(body, ['name']);
    const scale = Number(body.rating_scale);
    const cycle = {
      id: nextId(ctx),
      name: text(body.name),
      type: CYCLE_TYPES.includes(body.type) ? body.type : 'annual',
      start_date: dateOrNull(body.start_date),
      end_date: dateOrNull(body.end_date),
      rating_scale: Number.isInteger(scale) && scale >= 2 && scale <= 10 ? scale : 5,
      status: 'draft',
    };
    hr(ctx).cycles.push(cycle);
    return { data: structuredClone(cycle) };
  });
  router.put('/api/hr-reviews/cycles/:id', (ctx) => {
    adminOnly(ctx);
    const cycle = find(hr(ctx).cycles, ctx.params.id, 'review cycle');
    const body = bodyOf(ctx);
    if (body.status === 'active') {
      if (cycle.status !== 'draft') throw invalid({ status: ['Only a draft cycle can be activated.'] });
      cycle.status = 'active';
    }
    return { data: structuredClone(cycle) };
  });
  const reviewOut = (ctx, r) => ({
    ...structuredClone(r),
    employee: { id: r.employee_id, name: employeeName(ctx, r.employee_id) },
    reviewer: { id: r.reviewer_id, name: ctx.workspace.users.find((u) => String(u.id) === String(r.reviewer_id))?.name ?? null },
    cycle: structuredClone(hr(ctx).cycles.find((c) => c.id === r.cycle_id) ?? null),
  });
  router.get('/api/hr-reviews/cycles/:id/reviews', (ctx) => {
    const cycle = find(hr(ctx).cycles, ctx.params.id, 'review cycle');
    return {
      data: hr(ctx)
        .reviews.filter((r) => r.cycle_id === cycle.id)
        .map((r) => reviewOut(ctx, r)),
    };
  });
  router.post('/api/hr-reviews/reviews', (ctx) => {
    const s = hr(ctx);
    const body = bodyOf(ctx);
    const cycle = find(s.cycles, body.cycle_id, 'review cycle');
    const employee = find(s.employees, body.employee_id, 'employee');
    const review = {
      id: nextId(ctx),
      cycle_id: cycle.id,
      employee_id: employee.id,
      reviewer_id: body.reviewer_id ?? null,
      goals: (Array.isArray(body.goals) ? body.goals : []).map(text).filter(Boolean),
      assessments: [],
      status: 'pending',
    };
    s.reviews.push(review);
    return { data: reviewOut(ctx, review) };
  });
  router.get('/api/hr-reviews/reviews/:id', (ctx) => ({ data: reviewOut(ctx, find(hr(ctx).reviews, ctx.params.id, 'review')) }));
  router.post('/api/hr-reviews/reviews/:id/assessment', (ctx) => {
    const s = hr(ctx);
    const review = find(s.reviews, ctx.params.id, 'review');
    const scale = s.cycles.find((c) => c.id === review.cycle_id)?.rating_scale ?? 5;
    const body = bodyOf(ctx);
    if (!['self', 'manager'].includes(body.type)) throw invalid({ type: ['The type must be self or manager.'] });
    const rating = body.rating == null ? null : Number(body.rating);
    if (rating !== null && !(Number.isInteger(rating) && rating >= 1 && rating <= scale))
      throw invalid({ rating: [`The rating must be 1 to ${scale}.`] });
    review.assessments = review.assessments.filter((a) => a.type !== body.type);
    review.assessments.push({ type: body.type, comments: text(body.comments), rating, submitted_at: new Date().toISOString() });
    return { data: reviewOut(ctx, review) };
  });

  // Training
  const trainingOut = (ctx, r) => ({ ...structuredClone(r), employee: { id: r.employee_id, name: employeeName(ctx, r.employee_id) } });
  const trainingFields = (ctx, body) => {
    const errors = {};
    if (!text(body.title)) errors.title = ['The title field is required.'];
    if (!hr(ctx).employees.some((e) => String(e.id) === String(body.employee_id))) errors.employee_id = ['Choose an employee.'];
    if (Object.keys(errors).length > 0) throw invalid(errors);
    return {
      employee_id: Number(body.employee_id),
      title: text(body.title),
      provider: text(body.provider) || null,
      type: TRAINING_TYPES.includes(body.type) ? body.type : 'course',
      start_date: dateOrNull(body.start_date),
      end_date: dateOrNull(body.end_date),
      expiry_date: dateOrNull(body.expiry_date),
      cost: numberOrNull(body.cost),
      skills_gained: (Array.isArray(body.skills_gained) ? body.skills_gained : []).map(text).filter(Boolean),
    };
  };
  router.get('/api/hr-training/expiring', (ctx) => {
    const until = addDays(today(), Number(ctx.query.get('days') ?? 30) || 30);
    return {
      data: hr(ctx)
        .training.filter((r) => r.expiry_date && r.expiry_date >= today() && r.expiry_date <= until)
        .map((r) => trainingOut(ctx, r)),
    };
  });
  router.get('/api/hr-training', (ctx) => {
    const employee = ctx.query.get('employee_id');
    return {
      data: hr(ctx)
        .training.filter((r) => !employee || String(r.employee_id) === employee)
        .map((r) => trainingOut(ctx, r)),
    };
  });
  router.post('/api/hr-training', (ctx) => {
    const record = { id: nextId(ctx), ...trainingFields(ctx, bodyOf(ctx)) };
    hr(ctx).training.push(record);
    return { data: trainingOut(ctx, record) };
  });
  router.put('/api/hr-training/:id', (ctx) => {
    const record = find(hr(ctx).training, ctx.params.id, 'training record');
    Object.assign(record, trainingFields(ctx, bodyOf(ctx)));
    return { data: trainingOut(ctx, record) };
  });
  router.delete('/api/hr-training/:id', (ctx) => {
    const s = hr(ctx);
    const record = find(s.training, ctx.params.id, 'training record');
    s.training = s.training.filter((r) => r !== record);
    return { data: { deleted: true } };
  });

  // Time tracking
  const hoursOf = (entry) =>
    entry.clock_out ? Math.round(((Date.parse(entry.clock_out) - Date.parse(entry.clock_in)) / 3_600_000) * 100) / 100 : null;
  const timeOut = (ctx, e) => ({ ...structuredClone(e), employee: { id: e.employee_id, name: employeeName(ctx, e.employee_id) } });
  const statusOf = (ctx, employee) => {
    const entries = hr(ctx).time.filter((e) => e.employee_id === employee.id);
    const active = entries.find((e) => e.clock_in && !e.clock_out) ?? null;
    const todays = entries.filter((e) => e.date === today()).reduce((sum, e) => sum + (e.hours ?? 0), 0);
    return {
      employee: structuredClone(employee),
      active_entry: active && timeOut(ctx, active),
      today_hours: Math.round(todays * 100) / 100,
    };
  };
  router.get('/api/hr-time-tracking/me', (ctx) => {
    const mine = myEmployee(ctx);
    if (!mine) return { data: { employee: null, active_entry: null, today_hours: 0 } };
    return { data: statusOf(ctx, mine) };
  });
  router.get('/api/hr-time-tracking/timesheet', (ctx) => {
    const start = ctx.query.get('week_start');
    if (!isDate(start)) throw invalid({ week_start: ['The week start must be a date.'] });
    const end = addDays(start, 6);
    const rows = hr(ctx).time.filter((e) => e.date >= start && e.date <= end);
    const days = Array.from({ length: 7 }, (_, i) => addDays(start, i));
    const employees = hr(ctx).employees.map((emp) => ({
      employee: { id: emp.id, name: emp.name },
      days: Object.fromEntries(
        days.map((d) => [d, rows.filter((e) => e.employee_id === emp.id && e.date === d).reduce((sum, e) => sum + (e.hours ?? 0), 0)]),
      ),
    }));
    return { data: { week_start: start, days, employees } };
  });
  router.get('/api/hr-time-tracking', (ctx) => ({ data: hr(ctx).time.map((e) => timeOut(ctx, e)) }));
  router.post('/api/hr-time-tracking/clock-in', (ctx) => {
    const employee = find(hr(ctx).employees, bodyOf(ctx).employee_id, 'employee');
    if (hr(ctx).time.some((e) => e.employee_id === employee.id && !e.clock_out)) throw invalid({ employee_id: ['Already clocked in.'] });
    const entry = {
      id: nextId(ctx),
      employee_id: employee.id,
      date: today(),
      clock_in: new Date().toISOString(),
      clock_out: null,
      hours: null,
      type: 'regular',
    };
    hr(ctx).time.push(entry);
    return { data: statusOf(ctx, employee) };
  });
  router.post('/api/hr-time-tracking/clock-out', (ctx) => {
    const employee = find(hr(ctx).employees, bodyOf(ctx).employee_id, 'employee');
    const entry = hr(ctx).time.find((e) => e.employee_id === employee.id && !e.clock_out);
    if (!entry) throw invalid({ employee_id: ['Not clocked in.'] });
    entry.clock_out = new Date().toISOString();
    entry.hours = hoursOf(entry);
    return { data: statusOf(ctx, employee) };
  });
  router.post('/api/hr-time-tracking', (ctx) => {
    const body = bodyOf(ctx);
    const employee = find(hr(ctx).employees, body.employee_id, 'employee');
    const hours = numberOrNull(body.hours);
    if (hours !== null && (hours < 0 || hours > 24)) throw invalid({ hours: ['The hours must be 0 to 24.'] });
    const entry = {
      id: nextId(ctx),
      employee_id: employee.id,
      date: isDate(body.date) ? body.date : today(),
      clock_in: text(body.clock_in) || null,
      clock_out: text(body.clock_out) || null,
      hours,
      type: body.type === 'overtime' ? 'overtime' : 'regular',
    };
    hr(ctx).time.push(entry);
    return { data: timeOut(ctx, entry) };
  });

  // Policies
  const policyOut = (ctx, p) => ({ ...structuredClone(p), my_employee_id: myEmployee(ctx)?.id ?? null });
  const toDocument = (ctx, name, html) => createDocument(ctx, { name, content: html });
  router.get('/api/hr-policies/pending', (ctx) => {
    const mine = myEmployee(ctx);
    const rows = hr(ctx).policies.filter(
      (p) => p.status === 'published' && (!mine || !p.acknowledgements.some((a) => a.employee_id === mine.id)),
    );
    return { data: rows.map((p) => policyOut(ctx, p)) };
  });
  router.get('/api/hr-policies', (ctx) => {
    const status = ctx.query.get('status');
    return {
      data: hr(ctx)
        .policies.filter((p) => !status || p.status === status)
        .map((p) => policyOut(ctx, p)),
    };
  });
  router.post('/api/hr-policies', (ctx) => {
    adminOnly(ctx);
    const body = bodyOf(ctx);
    required(body, ['title']);
    const policy = {
      id: nextId(ctx),
      title: text(body.title),
      category: text(body.category) || null,
      content: typeof body.content === 'string' ? body.content : '',
      status: body.status === 'published' ? 'published' : 'draft',
      version: text(body.version) || '1.0',
      document_id: null,
      acknowledgements: [],
    };
    hr(ctx).policies.push(policy);
    return { data: policyOut(ctx, policy) };
  });
  router.get('/api/hr-policies/:id', (ctx) => ({ data: policyOut(ctx, find(hr(ctx).policies, ctx.params.id, 'policy')) }));
  router.post('/api/hr-policies/:id/acknowledge', (ctx) => {
    const policy = find(hr(ctx).policies, ctx.params.id, 'policy');
    const mine = myEmployee(ctx);
    // Only for oneself: the employee id sent must be the signed-in user's own record.
    if (!mine || String(bodyOf(ctx).employee_id) !== String(mine.id)) throw forbidden();
    if (!policy.acknowledgements.some((a) => a.employee_id === mine.id)) {
      policy.acknowledgements.push({ employee_id: mine.id, employee_name: mine.name, acknowledged_at: new Date().toISOString() });
    }
    return { data: policyOut(ctx, policy) };
  });
  router.post('/api/hr-policies/:id/convert-to-document', (ctx) => {
    const policy = find(hr(ctx).policies, ctx.params.id, 'policy');
    const doc = toDocument(ctx, `${policy.title} v${policy.version}`, `<h1>${escapeHtml(policy.title)}</h1>${policy.content}`);
    policy.document_id = doc.id;
    return { data: { document_id: doc.id, document: { id: doc.id, name: doc.name } } };
  });

  // Grievances
  const grievanceOut = (ctx, g) => ({
    ...structuredClone(g),
    employee: { id: g.employee_id, name: employeeName(ctx, g.employee_id) },
    assignee: g.assignee_id == null ? null : { id: g.assignee_id, name: g.assignee_name ?? null },
  });
  router.get('/api/hr-grievances', (ctx) => {
    const status = ctx.query.get('status');
    return {
      data: hr(ctx)
        .grievances.filter((g) => !status || g.status === status)
        .map((g) => grievanceOut(ctx, g)),
    };
  });
  router.post('/api/hr-grievances', (ctx) => {
    const s = hr(ctx);
    const body = bodyOf(ctx);
    required(body, ['title']);
    const employee = find(s.employees, body.employee_id, 'employee');
    const grievance = {
      id: nextId(ctx),
      employee_id: employee.id,
      title: text(body.title),
      category: GRIEVANCE_CATEGORIES.includes(body.category) ? body.category : 'workplace',
      severity: SEVERITIES.includes(body.severity) ? body.severity : 'medium',
      description: text(body.description),
      status: 'open',
      assignee_id: null,
      resolution: null,
      timeline: [{ at: new Date().toISOString(), note: 'Filed', by: ctx.user.name }],
      document_id: null,
    };
    s.grievances.push(grievance);
    return { data: grievanceOut(ctx, grievance) };
  });
  router.get('/api/hr-grievances/:id', (ctx) => ({ data: grievanceOut(ctx, find(hr(ctx).grievances, ctx.params.id, 'grievance')) }));
  router.put('/api/hr-grievances/:id', (ctx) => {
    adminOnly(ctx);
    const grievance = find(hr(ctx).grievances, ctx.params.id, 'grievance');
    const body = bodyOf(ctx);
    if (body.status !== undefined) {
      if (!GRIEVANCE_STATUSES.includes(body.status)) throw invalid({ status: ['The status is invalid.'] });
      grievance.status = body.status;
    }
    if (text(body.timeline_note))
      grievance.timeline.push({ at: new Date().toISOString(), note: text(body.timeline_note), by: ctx.user.name });
    if (body.resolution !== undefined) grievance.resolution = text(body.resolution) || null;
    if (body.assignee_id !== undefined) {
      grievance.assignee_id = body.assignee_id ?? null;
      grievance.assignee_name = body.assignee_id == null ? null : text(body.assignee_name) || null;
    }
    return { data: grievanceOut(ctx, grievance) };
  });
  router.post('/api/hr-grievances/:id/convert-to-document', (ctx) => {
    const grievance = find(hr(ctx).grievances, ctx.params.id, 'grievance');
    const lines = [grievance.description, ...grievance.timeline.map((t) => `${t.at.slice(0, 10)}: ${t.note}`), grievance.resolution ?? '']
      .filter(Boolean)
      .map((l) => `<p>${escapeHtml(l)}</p>`)
      .join('');
    const doc = toDocument(ctx, `Grievance: ${grievance.title}`, `<h1>${escapeHtml(grievance.title)}</h1>${lines}`);
    grievance.document_id = doc.id;
    return { data: { document_id: doc.id, document: { id: doc.id, name: doc.name } } };
  });
}
