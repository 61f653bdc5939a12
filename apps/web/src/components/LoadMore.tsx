/** "Cargar más" under a paged list, shown while the server has more and disabled while the next page loads. */
export function LoadMore({
  query,
  className = '',
}: {
  query: { hasNextPage: boolean; isFetchingNextPage: boolean; fetchNextPage: () => Promise<unknown> };
  className?: string;
}) {
  if (!query.hasNextPage) return null;
  return (
    <button type="button" className={`button button--outline ${className}`.trim()} disabled={query.isFetchingNextPage} onClick={() => void query.fetchNextPage()}>
      {query.isFetchingNextPage ? 'Cargando…' : 'Cargar más'}
    </button>
  );
}
