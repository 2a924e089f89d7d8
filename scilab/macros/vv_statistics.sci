function t = vv_statistics(prices)
    // Count, mean, sample standard deviation, standard error and 95%
    // interval of the prices of the repetitions.
    //   t = vv_statistics([13.1; 12.9; 13.0])
    n = size(prices, "*");
    t = struct("count", n, "mean", %nan, "sd", %nan, "se", %nan, "ci", [%nan, %nan]);
    if n == 0 then
        return
    end
    t.mean = sum(prices) / n;
    if n < 2 then
        return
    end
    t.sd = sqrt(sum((prices - t.mean) .^ 2) / (n - 1));
    t.se = t.sd / sqrt(n);
    t.ci = [t.mean - 1.96 * t.se, t.mean + 1.96 * t.se];
endfunction
