import { Alert } from '../components/elements.tsx';

export function NoCompaniesView() {
  return (
    <main className="start">
      <Alert tone="warning" title="Tu cuenta aún no tiene empresas asignadas">
        Pide a la Dirección que te asigne una membresía.
      </Alert>
    </main>
  );
}
