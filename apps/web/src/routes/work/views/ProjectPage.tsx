import { useQuery } from '@tanstack/react-query';
import { Link, useNavigate, useParams, useSearch } from '@tanstack/react-router';
import { ArrowLeft, Lock } from 'lucide-react';
import { useRef, useState } from 'react';
import { TabList } from '../../../components/TabList.tsx';
import { Alert, Badge, Skeleton } from '../../../components/elements.tsx';
import { InlineConfirm } from '../../../components/InlineConfirm.tsx';
import { QueryError } from '../../../components/QueryError.tsx';
import { connectionStore } from '../../../lib/api.ts';
import { ApiError, errorMessage, showsError } from '../../../lib/errors.ts';
import { useStore } from '../../../lib/store.ts';
import { useScope } from '../../../lib/scope.tsx';
import { scopeSlug } from '../../../lib/session.ts';
import { projectQuery, useProjectCommand, useProjectConfidentiality, useRestoreProject, useTrashProject } from '../projects-api.ts';
import { COMMAND_BUTTONS, PROJECT_KIND_LABEL, PROJECT_STATUS_LABEL, PROJECT_STATUS_TONE, TABS, type ProjectDetail, type TabId } from '../projects-model.ts';
import '../work.css';
import { CloseDialog, ReasonDialog } from './ProjectCommandDialogs.tsx';
import { ProjectDialog } from './ProjectDialog.tsx';
import { ProjectAgenda } from './ProjectAgenda.tsx';
import { ProjectDocuments } from './ProjectDocuments.tsx';
import { ProjectSummary } from './ProjectSummary.tsx';
import { TasksPage } from './TasksPage.tsx';
import { Activity } from './TaskSheet.tsx';
import { CompanyChip } from './parts.tsx';

export function ProjectPage() {
  const { key, scope } = useScope();
  const { projectId } = useParams({ strict: false }) as { projectId: string };
  const query = useQuery(projectQuery(key, projectId));
  const back = (
    <Link to={'/c/$scope/proyectos' as never} params={{ scope: scope.slug } as never} className="link-back">
      <ArrowLeft size={16} aria-hidden="true" /> Volver a proyectos
    </Link>
  );
  if (query.isPending)
    return (
      <div className="stack" aria-busy="true">
        {back}
        <Skeleton label="Cargando proyecto" height="2rem" width="40%" />
        <Skeleton />
        <Skeleton width="70%" />
      </div>
    );
  if (query.error instanceof ApiError && query.error.status === 404 && !query.data)
    return (
      <div className="stack">
        {back}
        <Alert tone="warning" title="Este registro no existe o no tienes acceso." />
      </div>
    );
  if (showsError(query) || !query.data)
    return (
      <div className="stack">
        {back}
        <QueryError error={query.error} onRetry={() => void query.refetch()} companyName={scope.kind === 'company' ? scope.company.name : null} />
      </div>
    );
  return (
    <div className="project-page stack">
      {back}
      <Project project={query.data} />
    </div>
  );
}

type Dialogs = 'edit' | 'close' | 'cancel' | 'reopen' | null;

function Project({ project }: { project: ProjectDetail }) {
  const { me, scope } = useScope();
  const search = useSearch({ strict: false }) as { tab?: string };
  const navigate = useNavigate();
  const company = me.companies.find((c) => c.id === project.companyId);
  const companySlug = company ? scopeSlug(company) : scope.slug;
  const holds = (permission: string) => !!company?.permissions.includes(permission);
  const tabs = TABS.filter((t) => holds(`${t.module}:read`));
  const tab = (tabs.find((t) => t.id === search.tab) ?? tabs[0])?.id;
  const [dialog, setDialog] = useState<Dialogs>(null);
  const opener = useRef<HTMLElement | null>(null);
  const open = (which: Dialogs) => (e: { currentTarget: HTMLElement }) => {
    opener.current = e.currentTarget;
    setDialog(which);
  };
  const closeDialog = () => {
    setDialog(null);
    // Focus goes back to the button that opened the dialog.
    requestAnimationFrame(() => opener.current?.focus());
  };
  const running = !project.deletedAt && project.status !== 'closed' && project.status !== 'cancelled';

  return (
    <>
      <header className="project-head stack">
        <div className="project-head__title">
          <h1>{project.name}</h1>
          {company && <CompanyChip name={company.name} color={company.uiColor} />}
          <Badge tone={PROJECT_STATUS_TONE[project.status]}>{PROJECT_STATUS_LABEL[project.status]}</Badge>
        </div>
        <p className="project-head__line muted">
          <span>{project.code}</span>
          {project.kind !== 'general' && <span>{PROJECT_KIND_LABEL[project.kind]}</span>}
          <span>
            Cliente:{' '}
            {!project.companyContactId ? (
              'sin cliente'
            ) : holds('crm:read') && project.clientName ? (
              <Link to="/c/$scope/clientes/$companyContactId" params={{ scope: companySlug, companyContactId: project.companyContactId }}>
                {project.clientName}
              </Link>
            ) : (
              (project.clientName ?? 'sin acceso')
            )}
          </span>
          <span>Responsable: {project.owner?.displayName ?? 'sin asignar'}</span>
          {project.confidentiality === 'restricted' && (
            <span>
              <Lock size={12} aria-hidden="true" /> Confidencial
            </span>
          )}
          {project.deletedAt && <span className="text-danger">En la papelera</span>}
        </p>
      </header>
      <Actions project={project} onOpen={open} companyName={company?.name ?? null} />
      {holds('documents:create') && running && (
        <Link
          to="/c/$scope/documentos"
          params={{ scope: companySlug }}
          search={{ proyecto: project.id, ...(project.companyContactId ? { cliente: project.companyContactId } : {}), subir: 1 } as never}
          className="button button--outline"
        >
          Subir al expediente
        </Link>
      )}
      {tabs.length > 0 && tab && (
        <>
          <nav aria-label="Secciones del proyecto">
            <TabList
              tabs={tabs}
              tab={tab}
              label="Secciones del proyecto"
              idPrefix="project"
              onChange={(t) => void navigate({ to: '.', search: { ...search, tab: t, task: undefined } as never, replace: true })}
            />
          </nav>
          <div role="tabpanel" id={`project-panel-${tab}`} aria-labelledby={`project-tab-${tab}`} className="stack">
            {tab === 'resumen' && <ProjectSummary project={project} />}
            {tab === 'tareas' && <TasksPage projectId={project.id} />}
            {tab === 'documentos' && <ProjectDocuments project={project} companySlug={companySlug} />}
            {tab === 'agenda' && <ProjectAgenda project={project} companySlug={companySlug} canSchedule={holds('calendar:create') && running} />}
            {tab === 'actividad' && <Activity type="project" taskId={project.id} />}
          </div>
        </>
      )}
      {dialog === 'edit' && <ProjectDialog project={project} onClose={closeDialog} onSaved={closeDialog} />}
      {dialog === 'close' && <CloseDialog project={project} scopeSlug={scope.slug} onClose={closeDialog} companyName={company?.name ?? null} />}
      {(dialog === 'cancel' || dialog === 'reopen') && <ReasonDialog project={project} kind={dialog} onClose={closeDialog} companyName={company?.name ?? null} />}
    </>
  );
}

function Actions({ project, onOpen, companyName }: { project: ProjectDetail; onOpen: (d: Dialogs) => (e: { currentTarget: HTMLElement }) => void; companyName: string | null }) {
  const command = useProjectCommand();
  const confidentiality = useProjectConfidentiality();
  const trash = useTrashProject();
  const restore = useRestoreProject();
  const [confirming, setConfirming] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Project writes need a connection; the dialogs say so through their save button.
  const connected = useStore(connectionStore);
  const pending = !connected || command.isPending || confidentiality.isPending || trash.isPending || restore.isPending;
  const run = (p: Promise<unknown>) => {
    setError(null);
    p.catch((err: unknown) => setError(errorMessage(err, companyName)));
  };
  const allowed = (a: ProjectDetail['allowedActions'][number]) => project.allowedActions.includes(a);
  return (
    <div className="stack">
      <div className="actions project-actions">
        {COMMAND_BUTTONS.filter((b) => allowed(b.action)).map((b) => (
          <button key={b.action} type="button" className="button button--outline" disabled={pending} onClick={() => run(command.mutateAsync({ project, command: b.action, body: { version: project.version } }))}>
            {b.label}
          </button>
        ))}
        {allowed('close') && (
          <button type="button" className="button button--outline" onClick={onOpen('close')}>
            Cerrar proyecto
          </button>
        )}
        {allowed('reopen') && (
          <button type="button" className="button button--outline" onClick={onOpen('reopen')}>
            Reabrir
          </button>
        )}
        {allowed('edit') && (
          <button type="button" className="button button--outline" onClick={onOpen('edit')}>
            Editar
          </button>
        )}
        {allowed('set_confidentiality') && (
          <button type="button" className="button button--outline" disabled={pending} onClick={() => run(confidentiality.mutateAsync({ project }))}>
            {project.confidentiality === 'restricted' ? 'Quitar confidencialidad' : 'Marcar confidencial'}
          </button>
        )}
        {allowed('cancel') && (
          <button type="button" className="button button--outline" onClick={onOpen('cancel')}>
            Cancelar proyecto
          </button>
        )}
        {allowed('delete') && (
          <button type="button" className="button button--danger" disabled={pending} onClick={() => setConfirming(true)}>
            Eliminar
          </button>
        )}
        {allowed('restore') && (
          <button type="button" className="button button--outline" disabled={pending} onClick={() => run(restore.mutateAsync({ project }))}>
            Restaurar
          </button>
        )}
      </div>
      {confirming && (
        <InlineConfirm
          question="¿Enviar el proyecto a la papelera? Se puede restaurar durante 30 días."
          confirmLabel="Eliminar"
          cancelLabel="Volver"
          disabled={pending}
          onConfirm={() => {
            setConfirming(false);
            run(trash.mutateAsync({ project }));
          }}
          onCancel={() => setConfirming(false)}
        />
      )}
      {error && (
        <p className="text-danger" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

