// The workspace's e-mail signature: company info, terms, the HTML template
// and its logos. Administrators only.
import { escapeHtml, forbidden, invalid, notFound } from '../http.mjs';
import { keepUpload, uploadedImage } from './tenant-settings.mjs';

function adminOnly(ctx) {
  if (!ctx.user.is_admin) throw forbidden();
  return ctx.store('signature');
}

function text(ctx, field) {
  const value = ctx.body?.[field];
  if (typeof value !== 'string') throw invalid({ [field]: ['Must be text.'] });
  return value;
}

const logosOf = (signature) => signature.logos.map((logo) => ({ ...logo }));

export function register({ router }) {
  router.get('/api/settings/signature', (ctx) => {
    const signature = adminOnly(ctx);
    return {
      data: { company_info: signature.company_info, terms: signature.terms, template: signature.template, logos: logosOf(signature) },
    };
  });
  router.put('/api/settings/signature', (ctx) => {
    adminOnly(ctx).template = text(ctx, 'template');
    return { data: { template: ctx.store('signature').template } };
  });
  router.put('/api/settings/signature/company-info', (ctx) => {
    const value = text(ctx, 'company_info');
    if (!value.trim()) throw invalid({ company_info: ['The company info is required.'] });
    adminOnly(ctx).company_info = value;
    return { data: { company_info: value } };
  });
  router.put('/api/settings/signature/terms', (ctx) => {
    adminOnly(ctx).terms = text(ctx, 'terms');
    return { data: { terms: ctx.store('signature').terms } };
  });
  router.post('/api/settings/signature/upload-logo', (ctx) => {
    const signature = adminOnly(ctx);
    const { path, url } = keepUpload(ctx, 'signature', uploadedImage(ctx, 'logo'));
    signature.logos.push({ path, url });
    return { logos: logosOf(signature) };
  });
  router.delete('/api/settings/signature/logo', (ctx) => {
    const signature = adminOnly(ctx);
    const at = signature.logos.findIndex((logo) => logo.path === ctx.body?.path);
    if (at < 0) throw notFound('No such logo.');
    signature.logos.splice(at, 1);
    return { logos: logosOf(signature) };
  });
  // A plain template from the company info: its first line bold, the rest below.
  router.post('/api/settings/signature/generate', (ctx) => {
    const signature = adminOnly(ctx);
    const lines = signature.company_info.split('\n').filter((line) => line.trim());
    if (lines.length === 0) throw invalid({ company_info: ['Add the company info first.'] });
    const [first, ...rest] = lines.map(escapeHtml);
    const logo = signature.logos[0] ? `<p><img src="${escapeHtml(signature.logos[0].url)}" alt="" height="40"></p>` : '';
    signature.template = `${logo}<p><strong>${first}</strong>${rest.map((line) => `<br>${line}`).join('')}</p>`;
    return { template: signature.template };
  });
}
