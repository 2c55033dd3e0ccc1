// Message templates made of named sections: each section has a default text
// kept here and may be replaced by the workspace's own text.
import { invalid, notFound } from '../http.mjs';

const LONG = Array.from({ length: 30 }, (_, i) => `Line ${i + 1} for {{contact_name}}`).join('\n');

export const TEMPLATE_DEFAULTS = {
  contact: [
    {
      id: 'greeting',
      label: 'Greeting',
      content: 'Hello {{contact_name}},\n\nThank you for choosing **{{company_name}}**.',
      placeholders: ['contact_name', 'company_name'],
    },
    { id: 'history', label: 'History', content: LONG, placeholders: ['contact_name'] },
    { id: 'signoff', label: 'Sign-off', content: '', placeholders: ['user_name'] },
  ],
  task: [{ id: 'summary', label: 'Summary', content: 'Task {{task_name}} is **{{status}}**.', placeholders: ['task_name', 'status'] }],
};

function sectionsOf(ctx) {
  const defaults = TEMPLATE_DEFAULTS[ctx.params.type];
  if (!defaults) throw notFound('Template not found.');
  return defaults;
}

function customOf(ctx) {
  const content = ctx.store('content');
  content.templateCustom ??= {};
  content.templateCustom[ctx.params.type] ??= {};
  return content.templateCustom[ctx.params.type];
}

function sectionOut(section, custom) {
  const own = Object.hasOwn(custom, section.id);
  return { ...structuredClone(section), content: own ? custom[section.id] : section.content, is_custom: own };
}

function sectionOf(ctx) {
  const section = sectionsOf(ctx).find((s) => s.id === ctx.params.id);
  if (!section) throw notFound('Section not found.');
  return section;
}

export function register({ router }) {
  router.get('/api/templates/:type/sections', (ctx) => {
    const custom = customOf(ctx);
    return { sections: sectionsOf(ctx).map((s) => sectionOut(s, custom)) };
  });

  router.get('/api/templates/:type/sections/:id', (ctx) => {
    const { content, is_custom } = sectionOut(sectionOf(ctx), customOf(ctx));
    return { content, is_custom };
  });

  router.put('/api/templates/:type/sections/:id', (ctx) => {
    const section = sectionOf(ctx);
    if (typeof ctx.body?.content !== 'string') throw invalid({ content: ['The content must be text.'] });
    customOf(ctx)[section.id] = ctx.body.content;
    return { message: 'Section saved' };
  });

  router.delete('/api/templates/:type/sections/:id', (ctx) => {
    delete customOf(ctx)[sectionOf(ctx).id];
    return { message: 'Section reset' };
  });

  router.delete('/api/templates/:type', (ctx) => {
    sectionsOf(ctx);
    const custom = customOf(ctx);
    for (const id of Object.keys(custom)) delete custom[id];
    return { message: 'Template reset' };
  });
}
