import { FALLBACK_ICON, NAV_ICONS } from '../components/frame/navIcons.ts';
import { ForbiddenView, NotFoundView } from '../components/frame/views.tsx';
import { PageHeader } from '../components/elements.tsx';
import { useScope } from '../lib/scope.tsx';
import type { NavItem } from '../lib/session.ts';
import { Guarded, type Guard } from './base.tsx';
import { NAV_ITEMS, visibleNavItems } from './navigation.ts';

function navItem(id: string) {
  const item = NAV_ITEMS.find((i) => i.id === id);
  if (!item) throw new Error(`elemento de navegación desconocido: ${id}`);
  return item;
}

/** A module's view until the module itself is built: its page in the frame with its summary. */
export function ModuleView({ navId, guard }: { navId: string; guard?: Guard }) {
  const { me, scope } = useScope();
  // The visible entry carries the scope's own wording (the talent noun).
  const item = visibleNavItems(me, scope).find((i) => i.id === navId) ?? navItem(navId);
  return (
    <Guarded guard={guard}>
      <ModulePage item={item} />
    </Guarded>
  );
}

/** `/c/<scope>/<module>` for a segment no other path matches. */
export function ModulePlaceholder({ segment }: { segment: string }) {
  const { me, scope } = useScope();
  const item = NAV_ITEMS.find((i) => i.id === segment && i.id !== 'mi-dia' && i.delivery);
  if (!item) return <NotFoundView inScope={scope.slug} />;
  const visible = visibleNavItems(me, scope).find((i) => i.id === item.id);
  if (!visible) return <ForbiddenView />;
  return <ModulePage item={visible} />;
}

export function ModulePage({ item }: { item: NavItem }) {
  const { scope, label } = useScope();
  const Icon = NAV_ICONS[item.id] ?? FALLBACK_ICON;
  const whose = scope.kind === 'corporate' ? 'las empresas a las que tienes acceso' : label;
  return (
    <>
      <PageHeader title={item.label} />
      <section className="placeholder">
        <Icon size={40} aria-hidden="true" />
        <h2>Próximamente</h2>
        <p>{item.summary}</p>
        <p className="placeholder__note">{`Cuando esté disponible, mostrará solo la información de ${whose}, según tus permisos.`}</p>
      </section>
    </>
  );
}
