// The workspace's own settings changed from the frame and the settings tab:
// the top bar's colours, the general section's fields and the logo's look.
// Branding is open to members until an administrator locks it; the rest is
// for administrators. Every answer is the whole tenant record.
import { forbidden, invalid } from '../http.mjs';
import { COMPANY_INFO, LEGAL_FIELDS, LEGAL_VALUES } from '../fixtures/legal.mjs';

const COLOR = /^#[0-9a-fA-F]{6}$/;
const ADMIN_COLORS = ['bar_color', 'primary_text_color'];
const BRANDING_COLORS = [
  'login_bg_color',
  'login_card_color',
  'splash_bg_color',
  'theme_primary',
  'theme_secondary',
  'rail_color',
  'rail_icon_bg_color',
  'rail_icon_color',
];
const LOGO_SOURCES = ['login_logo_source', 'splash_logo_source'];
const ADMIN_TEXTS = ['timezone', 'company_name', 'document_footer', 'invoice_footer'];
const ADMIN_FLAGS = ['show_document_header', 'show_document_footer'];

const bodyOf = (ctx) => (ctx.body && typeof ctx.body === 'object' && !Array.isArray(ctx.body) ? ctx.body : {});
const locked = (tenant) => tenant.data?.branding_locked === true;

function mayBrand(ctx) {
  if (!ctx.user.is_admin && locked(ctx.tenant)) throw forbidden('Branding is locked by an administrator.');
}

function checkColor(field, value) {
  if (value !== null && !(typeof value === 'string' && COLOR.test(value))) {
    throw invalid({ [field]: ['The colour must be a hexadecimal colour such as #1F3A5F.'] });
  }
}

function integerIn(field, value, min, max) {
  if (!Number.isInteger(value) || value < min || value > max) throw invalid({ [field]: [`Must be a whole number from ${min} to ${max}.`] });
  return value;
}

const answer = (ctx) => ({ data: structuredClone(ctx.tenant) });

export function register({ router }) {
  router.put('/api/tenant/settings', (ctx) => {
    const body = bodyOf(ctx);
    const present = (fields) => fields.filter((f) => f in body);
    const adminFields = [...present(ADMIN_COLORS), ...present(ADMIN_TEXTS), ...present(ADMIN_FLAGS), ...present(['branding_locked'])];
    if (adminFields.length > 0 && !ctx.user.is_admin) throw forbidden();
    if (present([...BRANDING_COLORS, ...LOGO_SOURCES]).length > 0) mayBrand(ctx);

    for (const field of [...present(ADMIN_COLORS), ...present(BRANDING_COLORS)]) checkColor(field, body[field]);
    for (const field of present(LOGO_SOURCES)) {
      if (!['logo', 'app_icon'].includes(body[field])) throw invalid({ [field]: ['Must be "logo" or "app_icon".'] });
    }
    for (const field of present(ADMIN_TEXTS)) {
      if (body[field] !== null && typeof body[field] !== 'string') throw invalid({ [field]: ['Must be text.'] });
    }
    if ('company_name' in body && !String(body.company_name ?? '').trim())
      throw invalid({ company_name: ['The company name is required.'] });
    for (const field of [...present(ADMIN_FLAGS), ...present(['branding_locked'])]) {
      if (typeof body[field] !== 'boolean') throw invalid({ [field]: ['Must be true or false.'] });
    }

    for (const field of [
      ...present(ADMIN_COLORS),
      ...present(BRANDING_COLORS),
      ...present(LOGO_SOURCES),
      ...present(ADMIN_TEXTS),
      ...present(ADMIN_FLAGS),
    ]) {
      ctx.tenant[field] = body[field];
    }
    if ('branding_locked' in body) ctx.tenant.data = { ...(ctx.tenant.data ?? {}), branding_locked: body.branding_locked };
    return answer(ctx);
  });

  const logoSetting = (path, apply) =>
    router.put(path, (ctx) => {
      mayBrand(ctx);
      apply(ctx.tenant, bodyOf(ctx));
      return answer(ctx);
    });

  logoSetting('/api/tenant/logo-bg-color', (tenant, body) => {
    if (!(typeof body.logo_bg_color === 'string' && COLOR.test(body.logo_bg_color))) throw invalid({ logo_bg_color: ['Must be #RRGGBB.'] });
    tenant.logo_bg_color = body.logo_bg_color;
  });
  logoSetting('/api/tenant/logo-placement', (tenant, body) => {
    if (!['inline', 'app_icon'].includes(body.logo_placement)) throw invalid({ logo_placement: ['Must be "inline" or "app_icon".'] });
    tenant.logo_placement = body.logo_placement;
  });
  logoSetting('/api/tenant/logo-size', (tenant, body) => {
    tenant.logo_size = integerIn('logo_size', body.logo_size, 16, 1000);
  });
  logoSetting('/api/tenant/logo-border-radius', (tenant, body) => {
    tenant.logo_border_radius = integerIn('logo_border_radius', body.logo_border_radius, 0, 100);
  });
  logoSetting('/api/tenant/logo-padding-sides', (tenant, body) => {
    const sides = Object.fromEntries(['top', 'right', 'bottom', 'left'].map((side) => [side, integerIn(side, body[side], 0, 20)]));
    for (const [side, value] of Object.entries(sides)) tenant[`logo_pad_${side}`] = value;
  });
  logoSetting('/api/tenant/hide-logo', (tenant, body) => {
    if (typeof body.hide_logo !== 'boolean') throw invalid({ hide_logo: ['Must be true or false.'] });
    tenant.hide_logo = body.hide_logo;
  });

  // The letterhead's company information and the legal footer's fields and values.
  router.get('/api/settings/signature', (ctx) => ({ data: { company_info: COMPANY_INFO[ctx.tenant.id] ?? '' } }));
  router.get('/api/company-legal-fields', () => structuredClone(LEGAL_FIELDS));
  router.get('/api/tenant-config/company_legal_info', (ctx) => ({ data: structuredClone(LEGAL_VALUES[ctx.tenant.id] ?? {}) }));
}
