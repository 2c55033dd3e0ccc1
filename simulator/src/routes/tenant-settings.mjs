// The workspace's own settings changed from the frame and the settings tab:
// the top bar's colours, the general section's fields and the logo's look.
// Branding is open to members until an administrator locks it; the rest is
// for administrators. Every answer is the whole tenant record. Uploaded
// pictures are kept in memory and served back as images; the company's
// legal fields and the keyed tenant configuration live here too.
import { forbidden, invalid, notFound } from '../http.mjs';
import { Reply } from '../router.mjs';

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

export const MAX_UPLOAD = 2 * 1024 * 1024;
const IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/svg+xml', 'image/webp'];
const EXTENSIONS = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/svg+xml': 'svg', 'image/webp': 'webp' };

/** The one file of a multipart body under `field`, checked for type and size. */
export function uploadedImage(ctx, field, types = IMAGE_TYPES) {
  const file = ctx.body?.files?.find((f) => f.field === field);
  if (!file) throw invalid({ [field]: [`The ${field} field is required.`] });
  if (!types.includes(file.type)) throw invalid({ [field]: ['The file type is not accepted.'] });
  if (file.size > MAX_UPLOAD) throw invalid({ [field]: ['The file may not be greater than 2048 kilobytes.'] });
  return file;
}

/** Keeps the bytes under a fresh path and returns {path, url}. */
export function keepUpload(ctx, folder, file) {
  const uploads = ctx.store('uploads');
  const path = `${folder}/${uploads.next++}.${EXTENSIONS[file.type] ?? 'bin'}`;
  uploads.files.set(path, { type: file.type, bytes: file.bytes });
  return { path, url: `${ctx.workspace.origin}/storage/uploads/${path}` };
}

// Fields shown in the letterhead and footer of documents, by country.
const field = (key, placeholder, maxlength, multiline = false) => ({ key, label_key: `legal.${key}`, placeholder, maxlength, multiline });
export const LEGAL_FIELDS = Object.freeze({
  groups: [
    {
      country_codes: ['GB'],
      fields: [
        field('company_number', '01234567', 8),
        field('vat_number', 'GB123456789', 14),
        field('registered_office', '1 High Street\nLondon', 300, true),
      ],
    },
    { country_codes: ['DE', 'AT'], fields: [field('handelsregister', 'HRB 12345', 30), field('ust_id', 'DE123456789', 14)] },
  ],
  fallback: { fields: [field('tax_id', '', 40)] },
  universal: [
    field('phone', '+44 20 7946 0000', 30),
    field('overseas_phone', '', 30),
    field('email', 'office@example.com', 120),
    field('website', 'https://example.com', 200),
  ],
});

// How many records of each kind a schema change is applied to.
const SYNCED = {
  contact_form_schema: () => 12,
  department_form_schema: () => 3,
  group_account_form_schema: () => 0,
  user_form_schema: (ws) => ws.users.length,
};

const CONFIG_KEYS = [
  'company_legal_info',
  'contact_form_schema',
  'department_form_schema',
  'group_account_form_schema',
  'user_form_schema',
  'customer-account-prefix',
  'customer-account-start',
  'bank_accounts',
];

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

  router.post('/api/tenant/logo', (ctx) => {
    mayBrand(ctx);
    const { path, url } = keepUpload(ctx, 'logos', uploadedImage(ctx, 'logo'));
    Object.assign(ctx.tenant, { logo_path: path, logo_url: url });
    return { logo_url: url, logo_path: path };
  });
  router.delete('/api/tenant/logo', (ctx) => {
    mayBrand(ctx);
    Object.assign(ctx.tenant, { logo_path: null, logo_url: null });
    return {};
  });
  router.post('/api/tenant/favicon', (ctx) => {
    mayBrand(ctx);
    const { path, url } = keepUpload(ctx, 'icons', uploadedImage(ctx, 'favicon', ['image/png']));
    const favicon_urls = { 192: url, 512: url };
    Object.assign(ctx.tenant, { favicon_path: path, favicon_urls });
    return { favicon_path: path, favicon_urls };
  });
  router.delete('/api/tenant/favicon', (ctx) => {
    mayBrand(ctx);
    Object.assign(ctx.tenant, { favicon_path: null, favicon_urls: null });
    return {};
  });

  // Pictures are served as images only, never as a page that could run.
  router.get('/storage/uploads/:folder/:name', (ctx) => {
    const file = ctx.store('uploads').files.get(`${ctx.params.folder}/${ctx.params.name}`);
    if (!file) throw notFound('No such file.');
    return Reply.bytes(200, file.bytes, file.type, {
      'Content-Security-Policy': "default-src 'none'",
      'X-Content-Type-Options': 'nosniff',
    });
  });

  router.get('/api/company-legal-fields', () => structuredClone(LEGAL_FIELDS));

  const configKey = (ctx) => {
    if (!CONFIG_KEYS.includes(ctx.params.key)) throw notFound('Unknown configuration key.');
    return ctx.params.key;
  };
  router.get('/api/tenant-config/:key', (ctx) => {
    const key = configKey(ctx);
    const config = ctx.store('tenantConfig');
    return { data: key in config ? structuredClone(config[key]) : null };
  });
  router.put('/api/tenant-config/:key', (ctx) => {
    const key = configKey(ctx);
    if (!ctx.user.is_admin) throw forbidden();
    if (!('value' in bodyOf(ctx))) throw invalid({ value: ['The value field is required.'] });
    ctx.store('tenantConfig')[key] = structuredClone(ctx.body.value);
    return key in SYNCED ? { synced: SYNCED[key](ctx.workspace) } : { data: structuredClone(ctx.body.value) };
  });
}
