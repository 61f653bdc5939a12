// Documents' pure rules: sizes as people read them, the list filter taken from the address, and the
// metadata form sending only what changed.
import { describe, expect, it } from 'vitest';
import { changedFields, extensionOf, filterOf, formatBytes, formOf, titleFromFileName, titleFromTemplate, type DocumentDetail } from '../src/routes/documents/model.ts';

describe('documents model', () => {
  it('formats sizes at each boundary', () => {
    expect([0, 1023, 1024, 1535, 1536, 1048575, 1048576, 52428800].map(formatBytes)).toEqual([
      '0 B',
      '1023 B',
      '1 KB',
      '1 KB',
      '2 KB',
      '1024 KB',
      '1.0 MB',
      '50.0 MB',
    ]);
  });

  it('reads the list filter from the address: short searches, relevance only while searching, no filters on templates', () => {
    expect(filterOf({ q: 'c' })).toEqual({ view: 'active', sort: 'updated_desc' });
    expect(filterOf({ q: ' co ' })).toEqual({ view: 'active', q: 'co', sort: 'relevance' });
    expect(filterOf({ q: 'contrato', orden: 'titulo' }).sort).toBe('title_asc');
    expect(filterOf({ orden: 'relevancia' }).sort).toBe('updated_desc');
    expect(filterOf({ vista: 'plantillas', categoria: 'contract', proyecto: 'p' })).toEqual({ view: 'templates', sort: 'updated_desc' });
    expect(filterOf({ vista: 'papelera', categoria: 'template' })).toEqual({ view: 'trash', sort: 'updated_desc' });
  });

  it('names files and templates the way the dialogs start them', () => {
    expect(extensionOf('contrato.firmado.pdf')).toBe('PDF');
    expect(extensionOf('sin-extension')).toBe('');
    expect(titleFromFileName('Menú de la boda.pdf')).toBe('Menú de la boda');
    expect(titleFromFileName(`${'ñ'.repeat(250)}.pdf`)).toHaveLength(200);
    expect(titleFromTemplate('PLANTILLA Contrato de servicios')).toBe('Contrato de servicios');
    expect(titleFromTemplate('Contrato plantilla')).toBe('Contrato plantilla');
  });

  it('sends only the changed fields, blanks as null, and the title when nothing changed', () => {
    const stored = {
      title: 'Contrato',
      category: 'contract',
      confidentiality: 'normal',
      description: 'Firmado',
      keywords: null,
      projectId: null,
      companyContactId: null,
    } as unknown as DocumentDetail;
    const form = formOf(stored);
    expect(changedFields(form, stored)).toEqual({ title: 'Contrato' });
    expect(changedFields({ ...form, description: '  ', keywords: 'audio', confidentiality: 'restricted' }, stored)).toEqual({
      description: null,
      keywords: 'audio',
      confidentiality: 'restricted',
    });
  });
});
